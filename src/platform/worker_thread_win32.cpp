// A thread with a Win32 message loop. Tasks wait in a queue of our own and a
// thread message wakes the loop for them; socket events reach the thread's
// windows through the same loop. Tasks for later wait in a second queue, and
// the loop's wait for messages ends when the first of them is due.
#include "platform/worker_thread.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <system_error>

namespace platform {
namespace {

thread_local WorkerThread* currentThread = nullptr;
thread_local std::shared_ptr<QuitSignal> currentQuitSignal;

// Thread messages of the loop itself (no window): tasks are waiting.
constexpr UINT kTasksWaiting = WM_APP + 1;

}  // namespace

struct WorkerThread::Loop {
  std::mutex lock;  // guards everything below
  std::condition_variable queueMade;
  DWORD threadId = 0;  // 0 until the thread's message queue exists
  bool ended = false;
  std::deque<std::function<void()>> tasks;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timed;

  void Wake() {
    if (threadId != 0) ::PostThreadMessageA(threadId, kTasksWaiting, 0, 0);
  }

  // Milliseconds until the first timed task is due, rounded up; INFINITE for none.
  DWORD WaitMilliseconds() {
    std::lock_guard<std::mutex> guard(lock);
    if (timed.empty()) return INFINITE;
    const auto left = timed.begin()->first - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  }
};

WorkerThread::WorkerThread() : loop_(std::make_unique<Loop>()) {}

WorkerThread::~WorkerThread() {
  PostQuit();
  Wait();
}

bool WorkerThread::CreateThread() {
  std::lock_guard<std::mutex> lock(threadLock_);
  if (started_) return false;
  try {
    thread_ = std::thread([this] { Main(); });
  } catch (const std::system_error&) {
    return false;
  }
  started_ = true;
  // Posts and quit requests need the thread's queue: wait until it is made.
  std::unique_lock<std::mutex> guard(loop_->lock);
  loop_->queueMade.wait(guard, [this] { return loop_->threadId != 0 || loop_->ended; });
  return true;
}

void WorkerThread::Main() {
  MSG message{};
  ::PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
  {
    std::lock_guard<std::mutex> guard(loop_->lock);
    loop_->threadId = ::GetCurrentThreadId();
    if (!loop_->tasks.empty()) loop_->Wake();
  }
  loop_->queueMade.notify_all();

  currentThread = this;
  currentQuitSignal = quit_;
  if (InitInstance()) {
    bool quit = false;
    while (!quit && !quit_->IsRequested()) {
      RunDueTasks();
      // MWMO_INPUTAVAILABLE: messages already waiting end the wait at once.
      ::MsgWaitForMultipleObjectsEx(0, nullptr, loop_->WaitMilliseconds(), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      while (!quit_->IsRequested() && ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit = true;
          break;
        }
        if (message.hwnd == nullptr && message.message == kTasksWaiting) {
          RunTasks();
          continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(loop_->lock);
    loop_->ended = true;
    loop_->tasks.clear();
    loop_->timed.clear();
  }
  const int exitCode = ExitInstance();
  currentQuitSignal.reset();
  currentThread = nullptr;
  exitCode_.store(exitCode);
}

void WorkerThread::RunTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(loop_->lock);
      if (loop_->tasks.empty() || quit_->IsRequested()) return;
      task = std::move(loop_->tasks.front());
      loop_->tasks.pop_front();
    }
    task();
  }
}

void WorkerThread::RunDueTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(loop_->lock);
      if (loop_->timed.empty() || quit_->IsRequested()) return;
      auto first = loop_->timed.begin();
      if (first->first > std::chrono::steady_clock::now()) return;
      task = std::move(first->second);
      loop_->timed.erase(first);
    }
    task();
  }
}

void WorkerThread::PostQuit() {
  quit_->Request();
  std::lock_guard<std::mutex> guard(loop_->lock);
  if (loop_->threadId != 0 && !loop_->ended) ::PostThreadMessageA(loop_->threadId, WM_QUIT, 0, 0);
}

int WorkerThread::Wait() {
  if (IsCurrentThread()) return -1;
  std::lock_guard<std::mutex> lock(threadLock_);
  if (thread_.joinable()) thread_.join();
  return exitCode_.load();
}

bool WorkerThread::Post(std::function<void()> task) {
  if (quit_->IsRequested()) return false;
  std::lock_guard<std::mutex> guard(loop_->lock);
  if (loop_->ended) return false;
  loop_->tasks.push_back(std::move(task));
  if (loop_->tasks.size() == 1) loop_->Wake();
  return true;
}

bool WorkerThread::PostAt(std::chrono::steady_clock::time_point due, std::function<void()> task) {
  if (quit_->IsRequested()) return false;
  std::lock_guard<std::mutex> guard(loop_->lock);
  if (loop_->ended) return false;
  const bool first = loop_->timed.empty() || due < loop_->timed.begin()->first;
  loop_->timed.emplace(due, std::move(task));
  // The loop may be waiting for a later time: it works out its wait again.
  if (first) loop_->Wake();
  return true;
}

bool WorkerThread::IsCurrentThread() const { return currentThread == this; }

bool WorkerThread::IsQuitRequested() const { return quit_->IsRequested(); }

WorkerThread* WorkerThread::Current() { return currentThread; }

std::shared_ptr<QuitSignal> ThisThreadQuitSignal() { return currentQuitSignal; }

}  // namespace platform

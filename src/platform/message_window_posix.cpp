#include "platform/message_window.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <system_error>

#include "platform/worker_thread.h"
#include "text/text.h"

namespace platform {

unsigned RegisterMessage(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, unsigned> numbers;
  static unsigned next = 0xC000;

  const std::string key = text::ToLower(name);
  std::lock_guard<std::mutex> guard(lock);
  auto found = numbers.find(key);
  if (found != numbers.end()) return found->second;
  if (next > 0xFFFF) return 0;
  numbers.emplace(key, next);
  return next++;
}

namespace {

enum class CallStatus { Queued, Running, Done, Dropped, Withdrawn };

struct SentCall {
  CallStatus status = CallStatus::Queued;
  LRESULT result = 0;
};

struct QueuedMessage {
  unsigned message;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<SentCall> sent;  // null for a posted message
};

}  // namespace

struct MessageWindow::State {
  explicit State(Procedure p) : procedure(std::move(p)) {}

  const Procedure procedure;
  std::mutex lock;  // guards everything below
  std::condition_variable queueReady;
  std::condition_variable callFinished;
  std::deque<QueuedMessage> queue;
  bool busy = false;  // a procedure call runs, here or on a sender's thread
  bool closed = false;

  void Run();
  // Whether the thread must wake: it has a message to take or a close to see.
  bool HasWork() const { return !busy && (closed || !queue.empty()); }
  bool RunOnSender(unsigned message, WPARAM wParam, LPARAM lParam, std::unique_lock<std::mutex>& guard,
                   LRESULT* result);
};

namespace {
thread_local const void* currentWindow = nullptr;  // the State whose thread this is
}

void MessageWindow::State::Run() {
  currentWindow = this;
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    queueReady.wait(guard, [this] { return HasWork(); });
    if (closed) break;
    QueuedMessage next = std::move(queue.front());
    queue.pop_front();
    if (next.sent) {
      if (next.sent->status == CallStatus::Withdrawn) continue;
      next.sent->status = CallStatus::Running;
    }
    busy = true;
    guard.unlock();
    const LRESULT result = procedure(next.message, next.wParam, next.lParam);
    guard.lock();
    busy = false;
    if (next.sent) {
      next.sent->status = CallStatus::Done;
      next.sent->result = result;
      // Woken with the lock free, the sender runs at once instead of waking
      // only to wait for it.
      guard.unlock();
      callFinished.notify_all();
      guard.lock();
    }
  }
  for (QueuedMessage& left : queue) {
    if (left.sent) left.sent->status = CallStatus::Dropped;
  }
  queue.clear();
  callFinished.notify_all();
  guard.unlock();
  currentWindow = nullptr;
}

// The window's thread is idle and nothing is queued, so the sender makes the
// call itself instead of waking the thread and waiting for it: one thread
// switch less on every notification. The order and the one-at-a-time rule
// hold, since the window's thread takes nothing while `busy`. False, with the
// lock still held, when the window is not idle.
bool MessageWindow::State::RunOnSender(unsigned message, WPARAM wParam, LPARAM lParam,
                                       std::unique_lock<std::mutex>& guard, LRESULT* result) {
  if (busy || !queue.empty()) return false;
  busy = true;
  guard.unlock();
  struct StandIn {
    explicit StandIn(State* self) : self(self), outer(currentWindow) { currentWindow = self; }
    ~StandIn() {
      currentWindow = outer;
      std::unique_lock<std::mutex> relock(self->lock);
      self->busy = false;
      const bool wake = self->HasWork();
      relock.unlock();
      if (wake) self->queueReady.notify_one();
    }
    State* const self;
    const void* const outer;
  } standIn(this);
  const LRESULT r = procedure(message, wParam, lParam);
  if (result) *result = r;
  return true;
}

MessageWindow::MessageWindow(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<MessageWindow> MessageWindow::Create(Procedure procedure) {
  auto state = std::make_shared<State>(std::move(procedure));
  std::shared_ptr<MessageWindow> window(new MessageWindow(state));
  try {
    window->thread_ = std::thread([state] { state->Run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return window;
}

MessageWindow::~MessageWindow() { Close(); }

bool MessageWindow::Send(unsigned message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (IsWindowThread()) {
    if (IsClosed()) return false;
    const LRESULT r = state_->procedure(message, wParam, lParam);
    if (result) *result = r;
    return true;
  }
  const std::shared_ptr<QuitSignal> quit = ThisThreadQuitSignal();
  // Our own reference: the procedure may let go of the last handle to us.
  const std::shared_ptr<State> state = state_;
  std::unique_lock<std::mutex> guard(state->lock);
  if (state->closed || (quit && quit->IsRequested())) return false;
  if (state->RunOnSender(message, wParam, lParam, guard, result)) return true;
  auto call = std::make_shared<SentCall>();
  state->queue.push_back({message, wParam, lParam, call});
  guard.unlock();
  state->queueReady.notify_one();  // with the lock free, as in Run
  guard.lock();

  auto finished = [&call] { return call->status == CallStatus::Done || call->status == CallStatus::Dropped; };
  {
    // The waker owns the state: a quit request may call it after we returned.
    const QuitSignal::Subscription quitWakes = QuitSignal::Subscribe(quit, [state] {
      { const std::lock_guard<std::mutex> wait(state->lock); }
      state->callFinished.notify_all();
    });
    state->callFinished.wait(guard, [&] { return finished() || (quit && quit->IsRequested()); });
  }
  if (call->status == CallStatus::Queued) {
    call->status = CallStatus::Withdrawn;
    return false;
  }
  // Already running: whatever the handler reads must stay alive until it returns.
  state->callFinished.wait(guard, finished);
  if (call->status != CallStatus::Done) return false;
  if (result) *result = call->result;
  return true;
}

bool MessageWindow::Post(unsigned message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->closed) return false;
    state_->queue.push_back({message, wParam, lParam, nullptr});
    // A call running on a sender wakes the thread when it ends.
    if (state_->busy) return true;
  }
  state_->queueReady.notify_one();
  return true;
}

void MessageWindow::Close() {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->closed = true;
    state_->queueReady.notify_one();
  }
  std::lock_guard<std::mutex> guard(threadLock_);
  if (!thread_.joinable()) return;
  if (IsWindowThread()) {
    thread_.detach();  // it ends after the current message; it owns its state
  } else {
    thread_.join();
  }
}

bool MessageWindow::IsClosed() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->closed;
}

bool MessageWindow::IsWindowThread() const { return currentWindow == state_.get(); }

}  // namespace platform

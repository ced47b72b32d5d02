/*
 * Runs a WorkerThread's loop on an asio io_context: Post hands tasks to the context, PostAt arms a
 * steady_timer from inside the loop, and PostQuit sets the quit signal and stops the context. Main
 * marks the thread as current, calls InitInstance, runs the context until it is stopped, then
 * calls ExitInstance and stores its result for Wait. Tasks posted before the thread starts wait in
 * the context and run once run() begins.
 */
#include "platform/worker_thread.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <optional>
#include <system_error>

namespace platform {
namespace {

// Per thread, so Current, IsCurrentThread and ThisThreadQuitSignal answer for whichever thread
// asks.
thread_local WorkerThread* currentThread = nullptr;
thread_local std::shared_ptr<QuitSignal> currentQuitSignal;

}  // namespace

struct WorkerThread::Loop {
  asio::io_context context;
  // Keeps run() going while no event source is waiting.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepAlive{context.get_executor()};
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
  return true;
}

void WorkerThread::Main() {
  currentThread = this;
  currentQuitSignal = quit_;
  // A quit requested before or during InitInstance skips run(); a stop() that came earlier would
  // also keep the stopped context from running anything.
  if (InitInstance() && !quit_->IsRequested()) {
    loop_->context.run();
  }
  const int exitCode = ExitInstance();
  currentQuitSignal.reset();
  currentThread = nullptr;
  exitCode_.store(exitCode);
}

void WorkerThread::PostQuit() {
  quit_->Request();
  loop_->context.stop();
}

int WorkerThread::Wait() {
  if (IsCurrentThread()) return -1;
  std::lock_guard<std::mutex> lock(threadLock_);
  // threadLock_ makes a second Wait block until the first has joined; a thread never started is
  // not joinable, and exitCode_ still holds -1.
  if (thread_.joinable()) thread_.join();
  return exitCode_.load();
}

bool WorkerThread::Post(std::function<void()> task) {
  if (quit_->IsRequested()) return false;
  asio::post(loop_->context, std::move(task));
  return true;
}

bool WorkerThread::PostAt(std::chrono::steady_clock::time_point due, std::function<void()> task) {
  if (quit_->IsRequested()) return false;
  asio::io_context& context = loop_->context;
  if (due <= std::chrono::steady_clock::now()) {
    asio::post(context, std::move(task));  // no timer to set and cancel again
    return true;
  }
  // The timer is made on the loop's own thread; it lives as long as its wait.
  asio::post(context, [&context, due, task = std::move(task)]() mutable {
    auto timer = std::make_shared<asio::steady_timer>(context, due);
    // The handler holds the timer's shared_ptr, keeping the timer alive until its wait completes;
    // an error, such as cancellation, skips the task.
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
      if (!error) task();
    });
  });
  return true;
}

bool WorkerThread::IsCurrentThread() const { return currentThread == this; }

bool WorkerThread::IsQuitRequested() const { return quit_->IsRequested(); }

asio::io_context& WorkerThread::EventContext() { return loop_->context; }

WorkerThread* WorkerThread::Current() { return currentThread; }

std::shared_ptr<QuitSignal> ThisThreadQuitSignal() { return currentQuitSignal; }

}  // namespace platform

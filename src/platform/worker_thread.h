// A thread that runs an event loop, in the manner of a framework worker
// thread with a message loop: InitInstance runs first on the new thread, then
// the loop delivers posted tasks and the events of sockets created on the
// thread, until a quit request ends it; ExitInstance then runs on the thread.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/quit_signal.h"

namespace asio {
class io_context;
}

namespace platform {

class WorkerThread {
 public:
  WorkerThread();
  // The thread must have ended (PostQuit and Wait) before a derived object is
  // destroyed: the thread calls its virtual operations. Waits for it if not.
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the thread once. False when it cannot be started.
  [[nodiscard]] bool CreateThread();

  // Any thread: ends the loop after the task or event being handled returns;
  // later tasks and events are not delivered. A quit request that arrives
  // before the loop starts ends it at once. Also abandons a wait of this thread
  // in MessageWindow::Send (see ThisThreadQuitSignal).
  void PostQuit();

  // Waits for the thread to end and returns ExitInstance's result; -1 when
  // called on the thread itself or when the thread was never started.
  int Wait();

  // Any thread: runs `task` on the thread's loop. False after the loop ended.
  bool Post(std::function<void()> task);
  // Any thread: runs `task` on the thread's loop once `due` has passed (on
  // time to the system timer's resolution), without holding up other tasks
  // and events meanwhile. False after the loop ended; a task not yet due when
  // the loop ends is dropped.
  bool PostAt(std::chrono::steady_clock::time_point due, std::function<void()> task);

  bool IsCurrentThread() const;
  bool IsQuitRequested() const;

  // The loop's context, for the platform's own event sources (sockets).
  asio::io_context& EventContext();

  // The WorkerThread whose loop runs on the calling thread, or nullptr.
  static WorkerThread* Current();

 protected:
  // On the new thread before the loop. False ends the thread without a loop.
  virtual bool InitInstance() { return true; }
  // On the thread after the loop; the result is the thread's exit code.
  virtual int ExitInstance() { return 0; }

 private:
  void Main();
  // Windows loop only: the queued tasks, and the timed tasks that are due.
  void RunTasks();
  void RunDueTasks();

  struct Loop;
  std::unique_ptr<Loop> loop_;
  const std::shared_ptr<QuitSignal> quit_ = std::make_shared<QuitSignal>();
  std::mutex threadLock_;  // guards thread_ and started_; held while joining
  std::thread thread_;
  bool started_ = false;
  std::atomic<int> exitCode_{-1};
};

// The calling thread's quit request: on a WorkerThread the one PostQuit makes,
// on any other thread nullptr.
std::shared_ptr<QuitSignal> ThisThreadQuitSignal();

}  // namespace platform

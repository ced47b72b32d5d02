/*
 * Start, Stop and WaitStep share running_ under lock_; Stop clears it and notifies, so a WaitStep
 * in the body returns false at once.
 */
#include "devices/IdentifyThread.h"

#include <utility>

CIdentifyThread::~CIdentifyThread() { Stop(); }

bool CIdentifyThread::Start(std::function<void()> body) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) return false;
  }
  if (thread_.joinable()) thread_.join();  // a body that was stopped before
  {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = true;
  }
  thread_ = std::thread(std::move(body));
  return true;
}

void CIdentifyThread::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    wake_.notify_all();
  }
  // Joined after lock_ is let go, since the body needs lock_ to leave WaitStep.
  if (thread_.joinable()) thread_.join();
}

bool CIdentifyThread::IsRunning() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

bool CIdentifyThread::WaitStep(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate also covers a Stop made before the wait began.
  wake_.wait_for(guard, period, [this] { return !running_; });
  return running_;
}

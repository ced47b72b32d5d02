#include "sim/ControllerReconnect.h"

#include <algorithm>

std::chrono::milliseconds CReconnectBackoff::NextPause(bool* outageBegins) {
  *outageBegins = !last_.has_value();
  last_ = last_ ? std::min(*last_ * 2, kLongest) : kFirst;
  return *last_;
}

bool CReconnectBackoff::EndOutage() {
  const bool wasOut = last_.has_value();
  last_.reset();
  return wasOut;
}

CDueTimer::CDueTimer(std::function<void()> due) : due_(std::move(due)), thread_([this] { Loop(); }) {}

CDueTimer::~CDueTimer() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CDueTimer::Schedule(std::chrono::milliseconds pause) {
  {
    const std::lock_guard guard(lock_);
    deadline_ = std::chrono::steady_clock::now() + pause;
  }
  changed_.notify_all();
}

void CDueTimer::Cancel() {
  {
    const std::lock_guard guard(lock_);
    deadline_.reset();
  }
  changed_.notify_all();
}

void CDueTimer::Loop() {
  std::unique_lock guard(lock_);
  while (!stopping_) {
    if (!deadline_) {
      changed_.wait(guard);
      continue;
    }
    if (changed_.wait_until(guard, *deadline_) == std::cv_status::no_timeout) continue;
    if (stopping_ || !deadline_ || std::chrono::steady_clock::now() < *deadline_) continue;
    deadline_.reset();
    // Called without the lock, so `due` may schedule again.
    guard.unlock();
    due_();
    guard.lock();
  }
}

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
    platform::MutexLock hold(&lock_);
    stopping_ = true;
  }
  changed_.SignalAll();
  thread_.join();
}

void CDueTimer::Schedule(std::chrono::milliseconds pause) {
  {
    platform::MutexLock hold(&lock_);
    deadline_ = std::chrono::steady_clock::now() + pause;
  }
  changed_.SignalAll();
}

void CDueTimer::Cancel() {
  {
    platform::MutexLock hold(&lock_);
    deadline_.reset();
  }
  changed_.SignalAll();
}

void CDueTimer::Loop() {
  lock_.Lock();
  while (!stopping_) {
    if (!deadline_) {
      changed_.Wait(&lock_);
      continue;
    }
    if (changed_.WaitUntil(&lock_, *deadline_)) continue;
    if (stopping_ || !deadline_ || std::chrono::steady_clock::now() < *deadline_) continue;
    deadline_.reset();
    lock_.Unlock();
    due_();
    lock_.Lock();
  }
  lock_.Unlock();
}

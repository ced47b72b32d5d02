#include "devices/SimulatorCallQueue.h"

#include <utility>

void SimulatorCallQueue::Add(std::function<void()> call) {
  platform::MutexLock guard(&lock_);
  waiting_.push_back(std::move(call));
}

void SimulatorCallQueue::RunWaiting() {
  lock_.Lock();
  if (running_) {  // that thread makes ours too, in order
    lock_.Unlock();
    return;
  }
  running_ = true;
  while (!waiting_.empty()) {
    std::function<void()> call = std::move(waiting_.front());
    waiting_.pop_front();
    lock_.Unlock();
    call();  // without the lock: adding never waits for the simulator
    lock_.Lock();
  }
  running_ = false;
  done_.SignalAll();
  lock_.Unlock();
}

void SimulatorCallQueue::WaitUntilDone() const {
  platform::MutexLock guard(&lock_);
  while (running_ || !waiting_.empty()) done_.Wait(&lock_);
}

/*
 * Implements the device lock with one mutex and one condition variable. owner_ and depth_ give
 * recursion. paused_ lists the holders sleeping in PauseHolding; while any holder is paused, only
 * the input side can take the lock.
 */
#include "devices/DeviceLock.h"

#include <algorithm>
#include <chrono>

void CDeviceLock::lock() { Acquire(false); }

void CDeviceLock::LockInput() { Acquire(true); }

void CDeviceLock::Acquire(bool input) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(state_);
  if (owner_ == self) {
    ++depth_;
    return;
  }
  // Inputs look only at the owner. Ordinary lockers also wait until paused_ is empty, so they
  // cannot slip in between two paced commands.
  released_.wait(guard, [&] { return owner_ == std::thread::id() && (input || paused_.empty()); });
  owner_ = self;
  depth_ = 1;
}

void CDeviceLock::unlock() {
  {
    const std::lock_guard guard(state_);
    if (--depth_ > 0) return;
    owner_ = std::thread::id();
  }
  released_.notify_all();
}

void CDeviceLock::PauseHolding(int milliseconds) {
  if (milliseconds <= 0) return;
  const std::thread::id self = std::this_thread::get_id();
  int depth = 0;
  {
    const std::lock_guard guard(state_);
    if (owner_ == self) {
      depth = depth_;
      paused_.push_back({self, depth});
      owner_ = std::thread::id();
      depth_ = 0;
    }
  }
  if (depth > 0) released_.notify_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  if (depth == 0) return;
  std::unique_lock guard(state_);
  // Any thread may have taken the lock during the sleep, so the paused holder waits until it is
  // fully released.
  released_.wait(guard, [&] { return owner_ == std::thread::id(); });
  paused_.erase(std::find_if(paused_.begin(), paused_.end(), [&](const Paused& p) { return p.thread == self; }));
  owner_ = self;
  depth_ = depth;
  // Others that wait for no pause at all may go now.
  if (paused_.empty()) released_.notify_all();
}

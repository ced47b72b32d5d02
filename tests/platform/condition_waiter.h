// Lets a test wait, with a time limit, for something other threads do.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

class ConditionWaiter {
 public:
  // Runs `change` under the lock and wakes the waiters. Notifying under the
  // lock lets a woken waiter destroy this object as soon as it returns.
  template <class Change>
  void Update(Change change) {
    std::lock_guard<std::mutex> guard(lock_);
    change();
    changed_.notify_all();
  }

  // True when `done` (checked under the lock) holds within the limit.
  template <class Done>
  bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, done);
  }

  // Reads under the lock.
  template <class Reader>
  auto Read(Reader read) {
    std::lock_guard<std::mutex> guard(lock_);
    return read();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
};

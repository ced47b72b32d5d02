// Requests to the simulator that a device asked for while it held its lock,
// made after the lock was let go. A send to the simulator can stall (its
// socket full while it is busy), and a stalled send under the device's lock
// would stop the dispatch thread too, which reads the very socket that has
// to drain. Calls run in the order they were added, one at a time, by
// whichever thread finds none running; the others go on at once.
#pragma once
#include <deque>
#include <functional>

#include "platform/thread_annotations.h"

class SimulatorCallQueue {
 public:
  SimulatorCallQueue() = default;
  SimulatorCallQueue(const SimulatorCallQueue&) = delete;
  SimulatorCallQueue& operator=(const SimulatorCallQueue&) = delete;

  // Any thread, typically under the device's lock.
  void Add(std::function<void()> call) EXCLUDES(lock_);
  // Any thread, holding no lock of the device: makes the waiting calls,
  // including those added meanwhile, unless another thread is making them.
  void RunWaiting() EXCLUDES(lock_);
  // Returns once no call waits or runs (before the device goes away).
  void WaitUntilDone() const EXCLUDES(lock_);

 private:
  mutable platform::Mutex lock_;
  mutable platform::CondVar done_;
  std::deque<std::function<void()>> waiting_ GUARDED_BY(lock_);
  bool running_ GUARDED_BY(lock_) = false;
};

// A stoppable worker thread for the identify pattern. Its body waits between
// steps on a condition variable, so Stop wakes it at once and returns only
// after the body has ended: nothing is ever detached or left running_.
//
// Start and Stop are called by one owner at a time (the device, under its own
// lock); the body itself takes no lock but this object's.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CIdentifyThread {
 public:
  CIdentifyThread() = default;
  CIdentifyThread(const CIdentifyThread&) = delete;
  CIdentifyThread& operator=(const CIdentifyThread&) = delete;
  // Stops and joins a running_ body.
  ~CIdentifyThread();

  // Runs `body` on a new thread unless one is running_; false when one is.
  bool Start(std::function<void()> body);
  // Asks the body to end, wakes it and waits until it has. Never from the body.
  void Stop();
  // True from Start until Stop.
  bool IsRunning() const;

  // For the body: waits `period`, or less when stopped meanwhile. True while
  // the body should go on.
  bool WaitStep(std::chrono::milliseconds period);

 private:
  mutable std::mutex lock_;  // guards running_
  std::condition_variable wake_;
  bool running_ = false;
  std::thread thread_;  // touched only by the owner
};

// A device's lock. Like a recursive mutex, with one addition: a holder that
// pauses to pace its commands to the controller (PauseHolding) lets inputs in
// meanwhile, so a switch press never waits for a display update to finish.
// Everything else that takes the lock waits until no holder is paused, so
// inputs are the only code that can see a device between two paced commands.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CDeviceLock {
 public:
  // BasicLockable, recursive.
  void lock();
  void unlock();

  // The side that inputs take: it may enter while a holder is paused.
  class InputSide {
   public:
    explicit InputSide(CDeviceLock& lock) : lock_(lock) {}
    void lock() { lock_.LockInput(); }
    void unlock() { lock_.unlock(); }

   private:
    CDeviceLock& lock_;
  };
  InputSide& Input() { return input_; }

  // Sleeps `milliseconds`. A caller that holds the lock lets go of it for the
  // pause (to inputs only) and holds it again, as deeply, afterwards.
  void PauseHolding(int milliseconds);

 private:
  void LockInput();
  void Acquire(bool input);

  struct Paused {
    std::thread::id thread;
    int depth;
  };

  std::mutex state_;
  std::condition_variable released_;
  std::thread::id owner_;
  int depth_ = 0;
  std::vector<Paused> paused_;
  InputSide input_{*this};
};

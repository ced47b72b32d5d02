/*
 * These tests check CDeviceLock's pause. A holder that took the lock twice can pause, and while it
 * does an input that locks through Input() gets in. A general lock() still waits for the holder's
 * whole update. The holder resumes only once the input has left, with both levels of its hold
 * restored. Pausing without holding the lock only sleeps.
 */
#include "devices/DeviceLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A holder that pauses between two commands, as a display update does.
struct PausingHolder {
  CDeviceLock& lock;
  std::atomic<bool> paused{false};
  std::atomic<bool> resumed{false};
  void Run(std::chrono::milliseconds pause) {
    std::unique_lock outer(lock);
    std::unique_lock inner(lock);  // held twice: both levels come back
    paused = true;
    // The pause is passed in milliseconds as an int.
    lock.PauseHolding(static_cast<int>(pause.count()));
    resumed = true;
    lock.unlock();  // proves the depth came back: still held once more
    lock.lock();
  }
};

TEST(DeviceLock, AnInputEntersWhileTheHolderPausesAndOthersWaitForTheWholeUpdate) {
  CDeviceLock lock;
  PausingHolder holder{lock};
  std::thread updater([&] { holder.Run(300ms); });
  while (!holder.paused) std::this_thread::yield();

  const auto inputStart = Clock::now();
  {
    std::unique_lock input(lock.Input());
    // 200 ms is well under the 300 ms pause, so this fails if the input waited for the pause to
    // end.
    EXPECT_LT(Clock::now() - inputStart, 200ms) << "the input waited for the pause";
    EXPECT_FALSE(holder.resumed);
  }

  std::atomic<bool> otherIn{false};
  std::thread other([&] {
    std::unique_lock general(lock);
    otherIn = true;
    EXPECT_TRUE(holder.resumed) << "entered between two paced commands";
  });
  updater.join();
  other.join();
  EXPECT_TRUE(otherIn);
}

TEST(DeviceLock, TheHolderResumesOnlyAfterTheInputIsDone) {
  CDeviceLock lock;
  PausingHolder holder{lock};
  std::atomic<bool> inputDone{false};
  std::thread updater([&] { holder.Run(20ms); });
  while (!holder.paused) std::this_thread::yield();
  {
    std::unique_lock input(lock.Input());
    std::this_thread::sleep_for(100ms);  // longer than the holder's pause
    // The holder's 20 ms pause is over, yet it still waits for the input to leave.
    EXPECT_FALSE(holder.resumed);
    inputDone = true;
  }
  updater.join();
  EXPECT_TRUE(inputDone);
}

TEST(DeviceLock, PausingWithoutHoldingIsJustAPause) {
  CDeviceLock lock;
  const auto start = Clock::now();
  lock.PauseHolding(10);
  EXPECT_GE(Clock::now() - start, 10ms);
  // After a pause without holding, the lock is still free to take.
  std::unique_lock general(lock);
}

}  // namespace

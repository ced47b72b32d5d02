#include "sim/ControllerReconnect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

TEST(ReconnectBackoff, DoublesFromTwoSecondsUpToThirtyAndStartsOverAfterAnOutage) {
  CReconnectBackoff backoff;
  std::vector<long long> pauses;
  std::vector<bool> begins;
  for (int i = 0; i < 7; ++i) {
    bool outageBegins = false;
    pauses.push_back(backoff.NextPause(&outageBegins).count());
    begins.push_back(outageBegins);
  }
  EXPECT_EQ(pauses, (std::vector<long long>{2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  EXPECT_EQ(begins, (std::vector<bool>{true, false, false, false, false, false, false}));
  EXPECT_TRUE(backoff.OutageUnderWay());

  EXPECT_TRUE(backoff.EndOutage());
  EXPECT_FALSE(backoff.EndOutage());
  bool outageBegins = false;
  EXPECT_EQ(backoff.NextPause(&outageBegins), 2000ms);
  EXPECT_TRUE(outageBegins);
}

// What a timer's `due` did: how often it ran and when it last did.
class Firings {
 public:
  void Fire() {
    std::lock_guard<std::mutex> hold(lock_);
    ++count_;
    last_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }
  // True once `due` has run `count` times (10 s at most).
  bool WaitCount(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, 10s, [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }
  std::chrono::steady_clock::time_point Last() {
    std::lock_guard<std::mutex> hold(lock_);
    return last_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

TEST(DueTimer, FiresOnceAfterThePauseUnlessCancelledOrScheduledAnew) {
  Firings fired;
  CDueTimer timer([&] { fired.Fire(); });

  const auto start = std::chrono::steady_clock::now();
  timer.Schedule(50ms);
  ASSERT_TRUE(fired.WaitCount(1));
  // The reconnect pause is kept: a lower bound, which no slow or loaded
  // machine can break.
  EXPECT_GE(fired.Last() - start, 50ms);

  // Scheduled anew: only the later deadline counts. Cancelled: nothing.
  timer.Schedule(10s);
  timer.Schedule(20ms);
  timer.Cancel();
  const auto last = std::chrono::steady_clock::now();
  timer.Schedule(30ms);
  ASSERT_TRUE(fired.WaitCount(2));
  // The one that fired is the last one scheduled, not the cancelled 20 ms.
  EXPECT_GE(fired.Last() - last, 30ms);
  EXPECT_EQ(fired.Count(), 2);
}

TEST(DueTimer, DestroyedWithAPendingDeadlineNeverFires) {
  std::atomic<int> fired{0};
  {
    CDueTimer timer([&] { ++fired; });
    timer.Schedule(10ms);
    timer.Cancel();
    timer.Schedule(1h);
  }
  EXPECT_EQ(fired, 0);
}

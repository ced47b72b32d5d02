#include "sim/ControllerReconnect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(DueTimer, FiresOnceAfterThePauseUnlessCancelledOrScheduledAnew) {
  std::atomic<int> fired{0};
  std::atomic<std::chrono::steady_clock::time_point> firedAt{};
  CDueTimer timer([&] {
    firedAt = std::chrono::steady_clock::now();
    ++fired;
  });

  const auto start = std::chrono::steady_clock::now();
  timer.Schedule(50ms);
  while (fired == 0 && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(fired, 1);
  EXPECT_GE(firedAt.load() - start, 50ms);

  // Scheduled anew: only the later deadline counts. Cancelled: nothing.
  timer.Schedule(10s);
  timer.Schedule(20ms);
  timer.Cancel();
  timer.Schedule(30ms);
  while (fired == 1 && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(fired, 2);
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

#include "platform/fine_timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The pacing towards the controller: a 4 ms pause must not take a coarse
// clock tick (15.6 ms on Windows by default).
TEST(FineTimers, ThreadsStartedMeanwhileSleepFourMillisecondsOnTime) {
  const platform::FineTimers fineTimers;
  std::vector<Clock::duration> sleeps;
  [[maybe_unused]] long slack = -1;  // how late Linux may end a sleep, in nanoseconds
  std::thread([&] {
#ifdef __linux__
    slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
#endif
    for (int i = 0; i < 15; ++i) {
      const auto start = Clock::now();
      std::this_thread::sleep_for(4ms);
      sleeps.push_back(Clock::now() - start);
    }
  }).join();
  std::nth_element(sleeps.begin(), sleeps.begin() + sleeps.size() / 2, sleeps.end());
  EXPECT_LT(sleeps[sleeps.size() / 2], 8ms);
#ifdef __linux__
  EXPECT_EQ(slack, 1);
#endif
}

}  // namespace

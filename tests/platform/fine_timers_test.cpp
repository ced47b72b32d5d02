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

#ifdef __linux__
// The pacing towards the controller: a 4 ms pause must not end late. Linux
// ends a sleep on time when the thread's timer slack is the finest, which
// threads started while FineTimers lives inherit.
TEST(FineTimers, ThreadsStartedMeanwhileHaveTheFinestTimerSlack) {
  long before = -1;
  std::thread([&] { before = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0); }).join();
  long slack = -1;
  {
    const platform::FineTimers fineTimers;
    std::thread([&] { slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0); }).join();
  }
  EXPECT_EQ(slack, 1);
  long after = -1;
  std::thread([&] { after = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0); }).join();
  EXPECT_EQ(after, before);  // given back
}
#else
// The pacing towards the controller: a 4 ms pause must not take a coarse
// clock tick (15.6 ms on Windows by default). Windows shows its timer
// resolution only in how long a sleep takes, so this measures that cadence:
// the median of 15 sleeps, with room for a loaded machine and still well
// below one coarse tick.
TEST(FineTimers, ThreadsStartedMeanwhileSleepFourMillisecondsOnTime) {
  const platform::FineTimers fineTimers;
  std::vector<Clock::duration> sleeps;
  std::thread([&] {
    for (int i = 0; i < 15; ++i) {
      const auto start = Clock::now();
      std::this_thread::sleep_for(4ms);
      sleeps.push_back(Clock::now() - start);
    }
  }).join();
  std::nth_element(sleeps.begin(), sleeps.begin() + sleeps.size() / 2, sleeps.end());
  EXPECT_LT(sleeps[sleeps.size() / 2], 12ms);
}
#endif

}  // namespace

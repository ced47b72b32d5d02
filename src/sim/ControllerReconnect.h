// Bringing the controller link back by itself after it was lost or an attempt
// to open it failed: when to try again, and a timer that says when it is time.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/thread_annotations.h"

// The pause before each attempt of an outage: 2 s, then twice the last one,
// at most 30 s.
class CReconnectBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{2000};
  static constexpr std::chrono::milliseconds kLongest{30000};

  // The pause before the next attempt. `outageBegins` tells whether this is
  // the first of an outage.
  std::chrono::milliseconds NextPause(bool* outageBegins);
  // The link is up again, or no longer wanted; true when an outage was under way.
  bool EndOutage();
  bool OutageUnderWay() const { return last_.has_value(); }

 private:
  std::optional<std::chrono::milliseconds> last_;
};

// Calls `due` on a thread of its own once a scheduled pause has passed,
// unless cancelled or scheduled anew before that.
class CDueTimer {
 public:
  explicit CDueTimer(std::function<void()> due);
  // Cancels and waits for the thread; `due` does not run afterwards.
  ~CDueTimer();

  CDueTimer(const CDueTimer&) = delete;
  CDueTimer& operator=(const CDueTimer&) = delete;

  void Schedule(std::chrono::milliseconds pause) EXCLUDES(lock_);
  void Cancel() EXCLUDES(lock_);

 private:
  void Loop() EXCLUDES(lock_);

  std::function<void()> due_;  // called without the lock, so it may schedule again
  platform::Mutex lock_;
  platform::CondVar changed_;
  std::optional<std::chrono::steady_clock::time_point> deadline_ GUARDED_BY(lock_);
  bool stopping_ GUARDED_BY(lock_) = false;
  std::thread thread_;
};

// The floor every latency is compared with: a trivial relay in another
// process, which reads lines from one loopback connection and writes each on
// to a second one. For one line that is the least any program in the middle
// of two TCP links that answers each input line with a message of its own can
// add: two loopback hops and one wake-up of a sleeping process, the path of an
// input through the real program. A burst read at once the program sends on
// in one segment, which the relay does not, so there the relay is the
// yardstick of the target rather than a floor.
//
// It lives through the whole run, so the bench can measure it between the
// program's samples, at the same spacing and under the same load. Both are
// timed alike: stamped right before the bench writes, and when the read of
// a bench thread that was waiting on the far side returns.
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

class FloorRelay {
 public:
  using Clock = std::chrono::steady_clock;
  // Called on the reader thread for every line that comes back, with the
  // time its read returned.
  using Observer = std::function<void(std::string_view line, Clock::time_point)>;

  // Forks the relay: construct it before any other thread is started.
  explicit FloorRelay(Observer observer);
  ~FloorRelay();  // closes both connections, which ends the relay
  FloorRelay(const FloorRelay&) = delete;
  FloorRelay& operator=(const FloorRelay&) = delete;

  // Writes `bytes` (whole lines) to the relay; the time right before the
  // write, or nothing when the relay is gone.
  std::optional<Clock::time_point> Send(std::string_view bytes);

 private:
  void Read();

  const Observer observer_;
  pid_t child_ = -1;
  std::mutex write_;  // one writer at a time
  int toRelay_ = -1;
  int fromRelay_ = -1;
  std::thread reader_;
};

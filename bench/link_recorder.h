// What passed on the program's two links, with times, as the relays saw it:
// inputs the controller sent, events the program sent to the simulator, data
// messages the simulator (or the bench) sent, and display commands the
// program sent to the controller; and the lines that came back from the
// floor relay.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tap_relay.h"

class LinkRecorder {
 public:
  using Clock = TapRelay::Clock;
  using Direction = TapRelay::Direction;

  void OnSimulatorLink(Direction direction, std::string_view unit, Clock::time_point at);
  void OnControllerLink(Direction direction, std::string_view unit, Clock::time_point at);
  void OnFloorRelay(std::string_view line, Clock::time_point at);

  struct Counts {
    std::size_t inputs = 0;
    std::size_t events = 0;
    std::size_t dataMessages = 0;
    std::size_t displays = 0;
    std::size_t relayed = 0;
  };
  Counts Now();
  // Waits until `done`(counts) holds; false after `timeout`.
  template <typename Predicate>
  bool WaitFor(Predicate done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(CountsLocked()); });
  }

  Clock::time_point InputAt(std::size_t index);
  Clock::time_point EventAt(std::size_t index);
  // The client event ids of events [first, first + count).
  std::vector<std::uint32_t> EventIds(std::size_t first, std::size_t count);
  Clock::time_point DisplayAt(std::size_t index);
  // The command the program wrote to the controller before display `index`,
  // and whether it was a display command too; nothing for the first.
  struct Command {
    Clock::time_point at;
    bool display = false;
  };
  std::optional<Command> CommandBeforeDisplay(std::size_t index);
  Clock::time_point RelayedAt(std::size_t index);
  std::string DataMessage(std::size_t index);

 private:
  Counts CountsLocked() const {
    return {inputTimes_.size(), eventTimes_.size(), dataMessages_.size(), displayTimes_.size(), relayTimes_.size()};
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> inputTimes_;           // guarded by mutex_
  std::vector<Clock::time_point> eventTimes_;           // guarded by mutex_
  std::vector<std::uint32_t> eventIds_;                 // guarded by mutex_
  std::vector<std::string> dataMessages_;               // guarded by mutex_
  std::vector<Clock::time_point> displayTimes_;         // guarded by mutex_
  std::vector<std::optional<Command>> beforeDisplays_;  // guarded by mutex_
  std::optional<Command> lastCommand_;                  // guarded by mutex_
  std::vector<Clock::time_point> relayTimes_;           // guarded by mutex_
};

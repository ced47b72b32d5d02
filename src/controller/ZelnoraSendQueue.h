// Command lines towards the controller, written with the room the controller
// needs between them. Whoever sends hands its line over and goes on: no
// thread sleeps to pace the controller, and no lock is held while a line
// waits for its turn. A line that finds the link quiet and owes no room is
// written at once by the sender's own thread (a send that never waits for
// the wire), so the common case of one change at a time wakes nobody; lines
// that must wait are written by the socket thread when their room has passed.
//
// A display window or LED that changes again while its earlier line still
// waits is not queued twice: the newer value takes the waiting line's place
// (and its spacing), so a value that changes faster than the controller may
// be written never builds a backlog, and shows up no later than the older
// one would have. Only when a line that also touches that window or LED
// (a clear, a wider display write) waits after the older one does the newer
// value go to the end instead, the older one being dropped: taking its place
// would let the later line overwrite the newer value. Either way no older
// value of a window or LED is ever written after a newer one.
#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/thread_annotations.h"

// The room a line needs on the wire: `before` after whatever was written
// earlier, `after` before whatever comes next. Rooms add up.
struct CommandPacing {
  std::chrono::milliseconds before{0};
  std::chrono::milliseconds after{0};
};

// What a line changes on its board; decides which lines may replace or
// must not overtake one another. Lines of different boards never interact.
struct CommandTarget {
  enum Kind { Board, Led, Digits, Request };
  std::string board;  // the board's command prefix
  Kind kind = Board;  // Board: anything on the board (clear, display test, ...);
                      // Request: asks the board something, changes nothing
  int first = 0;      // the LED, or the first digit
  int count = 0;      // digits written (Digits)

  static CommandTarget WholeBoard(std::string board) { return {std::move(board), Board, 0, 0}; }
  static CommandTarget Question(std::string board) { return {std::move(board), Request, 0, 0}; }
  static CommandTarget OneLed(std::string board, int led) { return {std::move(board), Led, led, 0}; }
  static CommandTarget DigitRange(std::string board, int first, int count) {
    return {std::move(board), Digits, first, count};
  }
  // Same window or LED: a newer line of it supersedes an older one.
  bool SameElement(const CommandTarget& other) const;
  // The two lines touch something in common, so their order matters.
  bool Overlaps(const CommandTarget& other) const;
};

class CZelnoraSendQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using Milliseconds = std::chrono::milliseconds;

  using Pacing = CommandPacing;
  using Target = CommandTarget;

  // Lines that may wait at once. Windows and LEDs are bounded by the boards'
  // elements already; the bound holds the lines that are never merged
  // (clears, display tests, report requests).
  static constexpr std::size_t kMaxLines = 512;

  // Writes one line without waiting for the wire; called from the socket
  // thread and from senders' threads, one call at a time.
  using SendFunction = std::function<void(const std::string& line)>;
  // Runs a task on the socket thread once `due` has passed; false when it
  // never will (no loop, or the loop has ended).
  using ScheduleFunction = std::function<bool(Clock::time_point due, std::function<void()> task)>;
  using NowFunction = std::function<Clock::time_point()>;

  CZelnoraSendQueue(SendFunction send, ScheduleFunction schedule, NowFunction now = &Clock::now);
  ~CZelnoraSendQueue();
  CZelnoraSendQueue(const CZelnoraSendQueue&) = delete;
  CZelnoraSendQueue& operator=(const CZelnoraSendQueue&) = delete;

  enum class Result { Written, Queued, Merged, Full, NoLoop };

  // Any thread. Queues `line` (complete, with its CR LF). Written: the link
  // was quiet, the line went out on this thread before the call returned.
  // Merged: it took the place of the waiting line of the same window or LED.
  // Full: kMaxLines lines wait already, the line is dropped. NoLoop: nothing
  // can ever be written (the socket thread has ended), the line is dropped.
  Result Enqueue(std::string line, const Target& target, Pacing pacing = {});

  // Any thread: the next line queued waits `gap` longer.
  void Gap(Milliseconds gap);

  // Lines waiting.
  std::size_t Waiting() const;

  // Waits until every line queued has been written (true), or `deadline`
  // has passed or the queue has gone with lines unwritten (false). Any thread
  // but the socket thread; it may outlive the queue.
  using WrittenWaiter = std::function<bool(Clock::time_point deadline)>;
  WrittenWaiter Waiter() const;

 private:
  struct State;
  const std::shared_ptr<State> state_;  // scheduled tasks hold it weakly
};

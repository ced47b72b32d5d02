// The send queue on a clock of the test's own: which lines go out, in which
// order, and with how much room between them.
#include "controller/ZelnoraSendQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = CZelnoraSendQueue::Clock;
using Target = CZelnoraSendQueue::Target;
using Result = CZelnoraSendQueue::Result;

// The socket thread's loop and the wire, on a clock that moves only when told.
class QueueRig {
 public:
  QueueRig()
      : queue(
            [this](const std::string& line) {
              wire.push_back({line, Ms()});
              if (onWrite) onWrite();
              now += writeTakes;
            },
            [this](Clock::time_point due, std::function<void()> task) {
              if (!loopRuns) return false;
              tasks.emplace(due, std::move(task));
              return true;
            },
            [this] { return now; }) {}

  // Runs every task due by `until`, the clock following each task's time.
  void RunUntil(Clock::duration until) {
    const Clock::time_point end = start + until;
    while (!tasks.empty() && tasks.begin()->first <= end) {
      auto first = tasks.begin();
      now = std::max(now, first->first);
      std::function<void()> task = std::move(first->second);
      tasks.erase(first);
      task();
    }
    now = std::max(now, end);
  }
  // Runs tasks until none is left.
  void RunAll() {
    while (!tasks.empty()) RunUntil(tasks.begin()->first - start);
  }

  long long Ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count(); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& [line, ms] : wire) lines.push_back(line);
    return lines;
  }
  std::vector<long long> Gaps() const {
    std::vector<long long> gaps;
    for (std::size_t i = 1; i < wire.size(); ++i) gaps.push_back(wire[i].second - wire[i - 1].second);
    return gaps;
  }

  const Clock::time_point start = Clock::time_point{} + 1000h;
  Clock::time_point now = start;
  bool loopRuns = true;
  Clock::duration writeTakes{0};  // how long a write holds the socket thread
  std::function<void()> onWrite;  // runs inside each write
  std::multimap<Clock::time_point, std::function<void()>> tasks;
  std::vector<std::pair<std::string, long long>> wire;
  CZelnoraSendQueue queue;
};

Target Window(int first, int count = 6, const std::string& board = "B1") {
  return Target::DigitRange(board, first, count);
}

constexpr CZelnoraSendQueue::Pacing kAround4{4ms, 4ms};

// The room asked for before and after lines adds up between them, as the
// pauses that were slept did; a gap of its own adds to it. The first line
// finds the link quiet and goes out from the sender's thread at once.
TEST(SendQueue, KeepsTheRoomLinesAskForBetweenThem) {
  QueueRig rig;
  EXPECT_EQ(rig.queue.Enqueue("B1:7SEGMENT:1:118.000", Window(1), kAround4), Result::Written);
  EXPECT_EQ(rig.wire.size(), 1u);
  EXPECT_TRUE(rig.tasks.empty());
  EXPECT_EQ(rig.queue.Enqueue("B1:7SEGMENT:7:118.025", Window(7), kAround4), Result::Queued);
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:9:ON", Target::OneLed("B1", 9), {0ms, 4ms}), Result::Queued);
  rig.queue.Gap(20ms);
  EXPECT_EQ(rig.queue.Enqueue("B2:CLEAR", Target::WholeBoard("B2")), Result::Queued);
  EXPECT_EQ(rig.queue.Enqueue("B2:RESEND", Target::WholeBoard("B2")), Result::Queued);
  EXPECT_EQ(rig.queue.Waiting(), 4u);
  rig.RunAll();
  EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"B1:7SEGMENT:1:118.000", "B1:7SEGMENT:7:118.025", "B1:LED:9:ON",
                                                   "B2:CLEAR", "B2:RESEND"}));
  EXPECT_EQ(rig.Gaps(), (std::vector<long long>{8, 4, 24, 0}));
  EXPECT_EQ(rig.queue.Waiting(), 0u);
}

// A line queued long after the last one went out owes nothing more than what
// is left of the room: the first line after a quiet spell goes out at once.
TEST(SendQueue, RoomAlreadyPassedIsNotWaitedForAgain) {
  QueueRig rig;
  rig.queue.Enqueue("B1:LED:1:ON", Target::OneLed("B1", 1), {0ms, 4ms});
  rig.RunUntil(100ms);
  rig.queue.Enqueue("B1:LED:2:ON", Target::OneLed("B1", 2), {4ms, 4ms});
  rig.RunUntil(100ms);
  EXPECT_EQ(rig.wire.size(), 2u);
  EXPECT_EQ(rig.wire[1].second, 100);

  rig.queue.Enqueue("B1:LED:3:ON", Target::OneLed("B1", 3), {4ms, 0ms});
  rig.RunUntil(105ms);
  EXPECT_EQ(rig.wire.size(), 2u);
  rig.RunUntil(110ms);
  ASSERT_EQ(rig.wire.size(), 3u);
  EXPECT_EQ(rig.wire[2].second, 108);  // 4 after LED 2, 4 before LED 3
}

// A write that is late (the socket thread preempted in it) pushes the next
// line back: the room is counted from when the line went out, never from when
// it was taken off the queue.
TEST(SendQueue, TheRoomCountsFromTheEndOfTheWrite) {
  QueueRig rig;
  rig.writeTakes = 3ms;
  rig.queue.Enqueue("B1:7SEGMENT:1:118.000", Window(1), kAround4);
  rig.queue.Enqueue("B1:7SEGMENT:7:118.025", Window(7), kAround4);
  rig.queue.Enqueue("B1:LED:9:ON", Target::OneLed("B1", 9), {0ms, 4ms});
  rig.RunAll();
  // Each line is stamped as its write starts, so the room is what the
  // wire sees after the write of the line before it ended (3 ms later).
  EXPECT_EQ(rig.Gaps(), (std::vector<long long>{8 + 3, 4 + 3}));
}

// A window written again while its line waits: the newer value goes out in
// the waiting line's place, once; the room of the merged write is not added.
TEST(SendQueue, ANewerValueTakesTheWaitingLinesPlace) {
  QueueRig rig;
  rig.queue.Enqueue("B1:7SEGMENT:1:118.000", Window(1), kAround4);
  rig.queue.Enqueue("B1:7SEGMENT:7:118.025", Window(7), kAround4);
  rig.queue.Enqueue("B2:7SEGMENT:7:121.500", Window(7, 6, "B2"), kAround4);
  for (int step = 1; step <= 1000; ++step) {
    const std::string value = std::to_string(118000 + step * 5);
    EXPECT_EQ(rig.queue.Enqueue("B1:7SEGMENT:7:" + value, Window(7), kAround4), Result::Merged);
  }
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:9:ON", Target::OneLed("B1", 9), {0ms, 4ms}), Result::Queued);
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:9:OFF", Target::OneLed("B1", 9), {0ms, 4ms}), Result::Merged);
  EXPECT_EQ(rig.queue.Waiting(), 3u);
  rig.RunAll();
  EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"B1:7SEGMENT:1:118.000", "B1:7SEGMENT:7:123000",
                                                   "B2:7SEGMENT:7:121.500", "B1:LED:9:OFF"}));
  EXPECT_EQ(rig.Gaps(), (std::vector<long long>{8, 8, 4}));
}

// A later line that touches the same digits (a clear, a wider write) must
// stay after the value: the older value is dropped and the newer one goes to
// the end, after it. The line that followed the dropped one keeps its room.
TEST(SendQueue, ANewerValueNeverJumpsALineThatTouchesTheSameDigits) {
  struct Case {
    const char* name;
    Target later;
    const char* laterLine;
  };
  const Case cases[] = {
      {"clear", Target::WholeBoard("B1"), "B1:CLEAR"},
      {"wider write", Window(1, 12), "B1:7SEGMENT:1:------------"},
      {"display test", Target::WholeBoard("B1"), "B1:DISPLAYTEST:ON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueRig rig;
    rig.queue.Enqueue("B1:LED:1:ON", Target::OneLed("B1", 1), {0ms, 4ms});
    rig.queue.Enqueue("B1:7SEGMENT:7:118.025", Window(7), kAround4);
    rig.queue.Enqueue(c.laterLine, c.later, {});
    EXPECT_EQ(rig.queue.Enqueue("B1:7SEGMENT:7:119.000", Window(7), kAround4), Result::Queued);
    EXPECT_EQ(rig.queue.Enqueue("B1:7SEGMENT:7:119.500", Window(7), kAround4), Result::Merged);
    rig.RunAll();
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"B1:LED:1:ON", c.laterLine, "B1:7SEGMENT:7:119.500"}));
    // The later line keeps the dropped write's room (4 after the LED, 4
    // before the write) and its own (4 after the write); 4 before the new one.
    EXPECT_EQ(rig.Gaps(), (std::vector<long long>{12, 4}));
  }

  // Other boards, other LEDs and other windows are no reason to move.
  QueueRig rig;
  rig.queue.Enqueue("B1:LED:1:ON", Target::OneLed("B1", 1), {0ms, 4ms});
  rig.queue.Enqueue("B1:7SEGMENT:7:118.025", Window(7), kAround4);
  rig.queue.Enqueue("B2:CLEAR", Target::WholeBoard("B2"));
  rig.queue.Enqueue("B1:LED:7:ON", Target::OneLed("B1", 7));
  rig.queue.Enqueue("B1:7SEGMENT:1:118.000", Window(1), kAround4);
  EXPECT_EQ(rig.queue.Enqueue("B1:7SEGMENT:7:119.000", Window(7), kAround4), Result::Merged);
  rig.RunAll();
  EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"B1:LED:1:ON", "B1:7SEGMENT:7:119.000", "B2:CLEAR", "B1:LED:7:ON",
                                                   "B1:7SEGMENT:1:118.000"}));
}

// Lines that are never merged are bounded; a line already on its way is not
// merged into (the newer value follows it).
TEST(SendQueue, IsBoundedAndNeverMergesIntoWhatWasWritten) {
  QueueRig rig;
  ASSERT_EQ(rig.queue.Enqueue("B1:RESEND", Target::WholeBoard("B1"), {0ms, 1ms}), Result::Written);
  for (std::size_t i = 0; i < CZelnoraSendQueue::kMaxLines; ++i) {
    ASSERT_EQ(rig.queue.Enqueue("B1:RESEND", Target::WholeBoard("B1"), {0ms, 1ms}), Result::Queued);
  }
  EXPECT_EQ(rig.queue.Enqueue("B1:CLEAR", Target::WholeBoard("B1")), Result::Full);
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:1:ON", Target::OneLed("B1", 1)), Result::Full);
  rig.RunAll();
  EXPECT_EQ(rig.wire.size(), CZelnoraSendQueue::kMaxLines + 1);

  rig.queue.Enqueue("B1:LED:1:ON", Target::OneLed("B1", 1), {0ms, 4ms});
  rig.RunAll();
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:1:OFF", Target::OneLed("B1", 1), {0ms, 4ms}), Result::Queued);
  rig.RunAll();
  EXPECT_EQ(rig.Lines().back(), "B1:LED:1:OFF");
  EXPECT_EQ(rig.Gaps().back(), 4);
}

// Once the socket thread's loop has ended nothing waits for it: the first
// line that would have to wait is dropped, and every line after it.
TEST(SendQueue, WithoutALoopNothingIsKept) {
  QueueRig rig;
  rig.loopRuns = false;
  EXPECT_EQ(rig.queue.Enqueue("B1:CLEAR", Target::WholeBoard("B1"), {0ms, 4ms}), Result::Written);
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:1:ON", Target::OneLed("B1", 1)), Result::NoLoop);
  EXPECT_EQ(rig.queue.Waiting(), 0u);
  rig.now += 1h;
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:2:ON", Target::OneLed("B1", 2)), Result::NoLoop);
  EXPECT_EQ(rig.Lines(), std::vector<std::string>{"B1:CLEAR"});
}

// Lines queued while a sender writes the line that found the link quiet are
// left to the socket thread, which the sender wakes when its write is done;
// the socket thread never writes beside the sender.
TEST(SendQueue, LinesQueuedDuringASendersWriteFollowIt) {
  QueueRig rig;
  bool inWrite = false;
  rig.onWrite = [&] {
    if (inWrite) return;
    inWrite = true;
    EXPECT_EQ(rig.queue.Enqueue("B1:LED:2:ON", Target::OneLed("B1", 2)), Result::Queued);
    EXPECT_TRUE(rig.tasks.empty());  // the writer arms the socket thread when done
    inWrite = false;
  };
  EXPECT_EQ(rig.queue.Enqueue("B1:LED:1:ON", Target::OneLed("B1", 1)), Result::Written);
  rig.onWrite = nullptr;
  EXPECT_EQ(rig.tasks.size(), 1u);
  rig.RunAll();
  EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"B1:LED:1:ON", "B1:LED:2:ON"}));
}

TEST(SendQueue, TargetsOverlapOnlyOnTheirOwnBoard) {
  EXPECT_TRUE(Window(1, 6).Overlaps(Window(6, 2)));
  EXPECT_FALSE(Window(1, 6).Overlaps(Window(7, 6)));
  EXPECT_FALSE(Window(1, 6).Overlaps(Window(1, 6, "B2")));
  EXPECT_TRUE(Target::WholeBoard("B1").Overlaps(Target::OneLed("B1", 3)));
  EXPECT_FALSE(Target::OneLed("B1", 3).Overlaps(Window(3, 1)));
  EXPECT_TRUE(Window(1, 5).SameElement(Window(1, 5)));
  EXPECT_FALSE(Window(1, 5).SameElement(Window(1, 12)));
  EXPECT_FALSE(Target::WholeBoard("B1").SameElement(Target::WholeBoard("B1")));
  // A report request changes nothing on the board: values may pass it.
  EXPECT_FALSE(Target::Question("B1").Overlaps(Window(1)));
  EXPECT_FALSE(Target::Question("B1").SameElement(Target::Question("B1")));
}

}  // namespace

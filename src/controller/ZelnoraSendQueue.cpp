#include "controller/ZelnoraSendQueue.h"

#include <algorithm>
#include <optional>
#include <utility>

bool CommandTarget::SameElement(const CommandTarget& other) const {
  return (kind == Led || kind == Digits) && kind == other.kind && first == other.first && count == other.count &&
         board == other.board;
}

bool CommandTarget::Overlaps(const CommandTarget& other) const {
  if (board != other.board || kind == Request || other.kind == Request) return false;
  if (kind == Board || other.kind == Board) return true;
  if (kind != other.kind) return false;
  if (kind == Led) return first == other.first;
  return first < other.first + other.count && other.first < first + count;
}

struct CZelnoraSendQueue::State : std::enable_shared_from_this<CZelnoraSendQueue::State> {
  struct Entry {
    std::string line;
    Target target;
    Milliseconds gap{0};  // room after the line written before this one
  };

  State(SendFunction s, ScheduleFunction sc, NowFunction n)
      : send(std::move(s)), schedule(std::move(sc)), now(std::move(n)) {}

  const SendFunction send;
  const ScheduleFunction schedule;
  const NowFunction now;

  mutable platform::Mutex lock;
  std::deque<Entry> entries GUARDED_BY(lock);
  Milliseconds pendingGap GUARDED_BY(lock){0};                 // owed to the next line queued
  Clock::time_point lastSent GUARDED_BY(lock);                 // when the last write ended
  std::optional<Clock::time_point> armedFor GUARDED_BY(lock);  // a pump is scheduled then
  bool writing GUARDED_BY(lock) = false;                       // the pump re-arms after the write
  bool noLoop GUARDED_BY(lock) = false;
  bool gone GUARDED_BY(lock) = false;  // the queue was destroyed
  mutable platform::CondVar written;   // signalled when nothing waits or is written

  void SignalIfDone() REQUIRES(lock) {
    if (entries.empty() && !writing) written.SignalAll();
  }

  Clock::time_point HeadDue() const REQUIRES(lock) { return lastSent + entries.front().gap; }

  // Asks for a pump when the head is due, unless one is asked for by then.
  void Arm() REQUIRES(lock) {
    const Clock::time_point due = HeadDue();
    if (armedFor && *armedFor <= due) return;
    armedFor = due;
    std::weak_ptr<State> weak = weak_from_this();
    if (!schedule(due, [weak, due] {
          if (auto self = weak.lock()) self->Fire(due);
        })) {
      noLoop = true;
      entries.clear();
      armedFor.reset();
      SignalIfDone();
    }
  }

  // Queues a line; Written: it is the only one and due, the caller writes it.
  Result Queue(std::string line, const Target& target, Pacing pacing) REQUIRES(lock);

  void Fire(Clock::time_point due) {
    {
      platform::MutexLock guard(&lock);
      if (armedFor == due) armedFor.reset();
    }
    Pump();
  }

  // Socket thread: writes every line that is due, then waits for the next.
  void Pump() {
    for (;;) {
      std::string line;
      {
        platform::MutexLock guard(&lock);
        // A sender writing the line that found the link quiet arms us again.
        if (entries.empty() || writing) {
          SignalIfDone();
          return;
        }
        if (HeadDue() > now()) {
          Arm();
          return;
        }
        line = std::move(entries.front().line);
        entries.pop_front();
        writing = true;
      }
      // Written without the lock: senders never wait for the wire.
      send(line);
      // The room counts from the end of the write: a thread preempted before
      // or in it writes late, and the next line must not follow too soon.
      platform::MutexLock guard(&lock);
      lastSent = now();
      writing = false;
    }
  }

  // The sender's thread, after writing the line that found the link quiet:
  // what was queued meanwhile waits for the socket thread.
  void WrittenBySender() {
    platform::MutexLock guard(&lock);
    lastSent = now();
    writing = false;
    if (!entries.empty()) Arm();
    SignalIfDone();
  }
};

CZelnoraSendQueue::CZelnoraSendQueue(SendFunction send, ScheduleFunction schedule, NowFunction now)
    : state_(std::make_shared<State>(std::move(send), std::move(schedule), std::move(now))) {}

CZelnoraSendQueue::~CZelnoraSendQueue() {
  platform::MutexLock guard(&state_->lock);
  state_->gone = true;  // what still waits is never written
  state_->written.SignalAll();
}

CZelnoraSendQueue::Result CZelnoraSendQueue::Enqueue(std::string line, const Target& target, Pacing pacing) {
  State& s = *state_;
  std::string quietLine;
  {
    platform::MutexLock guard(&s.lock);
    const Result result = s.Queue(std::move(line), target, pacing);
    if (result != Result::Written) return result;
    // The link is quiet and no room is owed: the line goes out from here,
    // without waking the socket thread. The send never waits for the wire.
    quietLine = std::move(s.entries.front().line);
    s.entries.pop_front();
    s.writing = true;
  }
  s.send(quietLine);
  s.WrittenBySender();
  return Result::Written;
}

CZelnoraSendQueue::Result CZelnoraSendQueue::State::Queue(std::string line, const Target& target, Pacing pacing) {
  if (noLoop) return Result::NoLoop;
  if (target.kind == Target::Led || target.kind == Target::Digits) {
    auto waiting = std::find_if(entries.begin(), entries.end(),
                                [&](const State::Entry& entry) { return entry.target.SameElement(target); });
    if (waiting != entries.end()) {
      const bool overtaken = std::any_of(std::next(waiting), entries.end(),
                                         [&](const State::Entry& entry) { return entry.target.Overlaps(target); });
      if (!overtaken) {
        waiting->line = std::move(line);
        return Result::Merged;
      }
      // The line after it keeps the room the dropped one had before it.
      std::next(waiting)->gap += waiting->gap;
      entries.erase(waiting);
    }
  }
  if (entries.size() >= kMaxLines) return Result::Full;
  entries.push_back({std::move(line), target, pendingGap + pacing.before});
  pendingGap = pacing.after;
  if (writing) return Result::Queued;  // the writer goes on with it
  if (entries.size() == 1 && HeadDue() <= now()) return Result::Written;
  Arm();
  return noLoop ? Result::NoLoop : Result::Queued;
}

void CZelnoraSendQueue::Gap(Milliseconds gap) {
  platform::MutexLock guard(&state_->lock);
  state_->pendingGap += gap;
}

CZelnoraSendQueue::WrittenWaiter CZelnoraSendQueue::Waiter() const {
  return [state = state_](Clock::time_point deadline) {
    State& s = *state;
    platform::MutexLock guard(&s.lock);
    while ((!s.entries.empty() || s.writing) && !s.gone) {
      if (!s.written.WaitUntil(&s.lock, deadline)) break;
    }
    return s.entries.empty() && !s.writing;
  };
}

std::size_t CZelnoraSendQueue::Waiting() const {
  platform::MutexLock guard(&state_->lock);
  return state_->entries.size();
}

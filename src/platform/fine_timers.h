// Short sleeps that end on time. The controller's 4 ms pacing is a sleep, and
// by default neither system ends one as soon as it could: Windows rounds it up
// to its 15.6 ms clock tick unless the process asks for a finer one, and Linux
// lets it end up to 50 us late to batch wake-ups.
#pragma once

namespace platform {

// Finer timers while it lives. Made at the start of main, before any thread:
// on Linux only threads started afterwards inherit it.
class FineTimers {
 public:
  FineTimers();
  ~FineTimers();
  FineTimers(const FineTimers&) = delete;
  FineTimers& operator=(const FineTimers&) = delete;

 private:
  unsigned long previous_ = 0;  // what the system had, to give back
  bool granted_ = false;
};

}  // namespace platform

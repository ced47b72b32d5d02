#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include <sys/types.h>

namespace panels {

// When a received line arrived on the stand-in's steady clock.
struct LineArrival {
  std::chrono::steady_clock::time_point at{};
  // True: `at` is when the line's last byte arrived. False: the line came in
  // one read with later data and arrived no later than `at`.
  bool exact = false;
};

// Asks the kernel to stamp each segment received on a TCP socket with its
// arrival; false where it will not (reads are then stamped when read).
bool EnableReceiveStamps(int socket);

struct StampedRead {
  ssize_t bytes = 0;  // as recv: 0 at the peer's end, -1 on error
  int error = 0;      // errno when bytes is -1
  // The arrival of the last segment the read took data from (TCP), on the
  // steady clock; empty when the kernel gave none.
  std::optional<std::chrono::steady_clock::time_point> arrived;
  std::chrono::steady_clock::time_point readAt;  // when the read returned
};

// Reads what is there without blocking, with the kernel's receive stamp.
StampedRead ReadStamped(int socket, std::span<char> buffer);

}  // namespace panels

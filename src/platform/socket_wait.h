// Waiting for a connected socket to have something to read, from a thread of
// its own, without polling; and the options every long-lived TCP link gets.
#pragma once
#include <cstdint>
#include <memory>

namespace platform {

// The socket's native descriptor (a SOCKET on Windows).
using NativeSocket = std::uintptr_t;

class SocketReadWaiter {
 public:
  enum class Result { kReadable, kStopped, kFailed };

  virtual ~SocketReadWaiter() = default;

  // nullptr when the waiter cannot be set up (no descriptors left).
  static std::unique_ptr<SocketReadWaiter> Create(NativeSocket socket);

  // Blocks until the socket has data or its end to read, or until Stop. One
  // thread at a time.
  virtual Result Wait() = 0;
  // From any thread: the current and every later Wait returns kStopped.
  virtual void Stop() = 0;
};

// Sends without Nagle's delay (`noDelay`), and keepalive probes so that a peer
// that vanished without closing is noticed within about 30 s even while
// nothing is being sent. Best effort: an option the system lacks is skipped.
void ConfigureLinkSocket(NativeSocket native, bool noDelay);
// Whether ConfigureLinkSocket turns keepalive on, for every link made from
// now on (on unless turned off).
void SetLinkKeepAlive(bool on);

}  // namespace platform

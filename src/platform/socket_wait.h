// Watching a connected socket for something to read, so that a thread can
// wait for it without polling; and the options every long-lived TCP link gets.
#pragma once
#include <cstdint>
#include <memory>

namespace platform {

// The socket's native descriptor (a SOCKET on Windows).
using NativeSocket = std::uintptr_t;

// What a wait needs to learn that a connected socket has something to read:
// the descriptor itself on POSIX, a network event selected for the socket on
// Windows. NamedEvent::WaitOrInterrupt waits on it together with the event.
class SocketWatch {
 public:
  virtual ~SocketWatch() = default;

  // nullptr when the watch cannot be set up (no event left).
  static std::unique_ptr<SocketWatch> Create(NativeSocket socket);

  // What the platform's wait blocks in: the descriptor, or the event handle.
  virtual std::uintptr_t Waitable() const = 0;
  // After Waitable was signalled: whether data or the socket's end waits to
  // be read. On Windows it takes the news, which resets the event.
  virtual bool TakeReadable() = 0;
};

// Sends without Nagle's delay (`noDelay`), and keepalive probes so that a peer
// that vanished without closing is noticed within about 30 s even while
// nothing is being sent. Best effort: an option the system lacks is skipped.
void ConfigureLinkSocket(NativeSocket native, bool noDelay);
// Whether ConfigureLinkSocket turns keepalive on, for every link made from
// now on (on unless turned off).
void SetLinkKeepAlive(bool on);

// Makes a connected TCP socket hold back partial segments (`hold`), or send
// what it holds and stop holding; false where the system cannot, and then
// every send leaves at once. See SendBatch.
bool HoldSegments(NativeSocket native, bool hold);

}  // namespace platform

// Blocking loopback TCP sockets as plain descriptors: the relays read and
// write on threads of their own and take their timestamps right at the calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace loopback {

// A listening socket on 127.0.0.1 at any free port; throws on failure.
int Listen(std::uint16_t* port);
// A connection to 127.0.0.1:port with Nagle off; throws on failure.
int Connect(std::uint16_t port);
// The next connection on `listener` with Nagle off, or -1 once it is shut.
int Accept(int listener);
void NoDelay(int fd);
// Writes all of it; false when the peer is gone.
bool WriteAll(int fd, const void* data, std::size_t size);
// Shuts both directions (waking a blocked reader) and closes.
void Close(int fd);

}  // namespace loopback

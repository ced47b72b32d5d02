/*
 * Measures round trips through a forked child that copies bytes from one loopback connection to
 * another. Both listeners are opened before the fork, so the child inherits them. The parent
 * connects to the child's listener and accepts the child's connection on the sink. One line is
 * then sent and read back per sample, with a sleep between samples.
 */
#include "loopback_floor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "loopback_socket.h"

namespace {

// The child: accept the bench, connect to its sink, copy until the end.
[[noreturn]] void RunRelay(int listener, std::uint16_t sinkPort) {
  int in = loopback::Accept(listener);
  int out = loopback::Connect(sinkPort);
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    // Copying stops when the parent closes its end or the sink is gone.
    if (n <= 0 || !loopback::WriteAll(out, buffer, static_cast<std::size_t>(n))) break;
  }
  ::_exit(0);
}

}  // namespace

std::vector<std::chrono::nanoseconds> MeasureLoopbackFloor(int samples, std::chrono::microseconds spacing) {
  std::uint16_t sinkPort = 0;
  std::uint16_t relayPort = 0;
  int sink = loopback::Listen(&sinkPort);
  int relayListener = loopback::Listen(&relayPort);
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) RunRelay(relayListener, sinkPort);
  ::close(relayListener);
  // The connect completes through the listen backlog before the child accepts, so this cannot
  // deadlock with the child's accept.
  int toRelay = loopback::Connect(relayPort);
  int fromRelay = loopback::Accept(sink);
  ::close(sink);

  // A line as long as a controller input line.
  static const char kLine[] = "B1=EN:2:W\r\n";
  std::vector<std::chrono::nanoseconds> roundTrips;
  roundTrips.reserve(static_cast<std::size_t>(samples));
  char buffer[64];
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_for(spacing);
    auto sent = std::chrono::steady_clock::now();
    // A write failure ends sampling early, so fewer than `samples` round trips can be returned.
    if (!loopback::WriteAll(toRelay, kLine, sizeof kLine - 1)) break;
    std::size_t got = 0;
    while (got < sizeof kLine - 1) {
      ssize_t n = ::read(fromRelay, buffer + got, sizeof kLine - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    roundTrips.push_back(std::chrono::steady_clock::now() - sent);
  }
  // Closing the input ends the child's read, so it exits and waitpid can reap it.
  loopback::Close(toRelay);
  loopback::Close(fromRelay);
  ::waitpid(child, nullptr, 0);
  return roundTrips;
}

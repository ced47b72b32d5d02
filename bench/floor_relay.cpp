#include "floor_relay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "loopback_socket.h"

namespace {

// The child: accept the bench, connect to its sink, and write every line on
// as soon as it is whole, each in a write of its own.
[[noreturn]] void RunRelay(int listener, std::uint16_t sinkPort) {
  int in = loopback::Accept(listener);
  int out = loopback::Connect(sinkPort);
  std::string pending;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      if (!loopback::WriteAll(out, pending.data() + start, end + 1 - start)) ::_exit(0);
      start = end + 1;
    }
    pending.erase(0, start);
  }
  ::_exit(0);
}

}  // namespace

FloorRelay::FloorRelay(Observer observer) : observer_(std::move(observer)) {
  std::uint16_t sinkPort = 0;
  std::uint16_t relayPort = 0;
  int sink = loopback::Listen(&sinkPort);
  int relayListener = loopback::Listen(&relayPort);
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) RunRelay(relayListener, sinkPort);
  ::close(relayListener);
  toRelay_ = loopback::Connect(relayPort);
  fromRelay_ = loopback::Accept(sink);
  ::close(sink);
  reader_ = std::thread([this] { Read(); });
}

FloorRelay::~FloorRelay() {
  {
    std::lock_guard lock(write_);
    loopback::Close(toRelay_);
    toRelay_ = -1;
  }
  // The relay ends on the closed input and closes its output, which ends the reader.
  reader_.join();
  loopback::Close(fromRelay_);
  ::waitpid(child_, nullptr, 0);
}

std::optional<FloorRelay::Clock::time_point> FloorRelay::Send(std::string_view bytes) {
  std::lock_guard lock(write_);
  if (toRelay_ < 0) return std::nullopt;
  const auto at = Clock::now();
  if (!loopback::WriteAll(toRelay_, bytes.data(), bytes.size())) return std::nullopt;
  return at;
}

// As the relays on the program's links read its output: a blocked read,
// stamped when it returns, cut into lines.
void FloorRelay::Read() {
  std::string pending;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fromRelay_, buffer, sizeof buffer);
    if (n <= 0) return;
    const auto readAt = Clock::now();
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      observer_(std::string_view(pending).substr(start, end + 1 - start), readAt);
      start = end + 1;
    }
    pending.erase(0, start);
  }
}

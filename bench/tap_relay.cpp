/*
 * Relays a program's connections to a peer port and reports each framed unit. The acceptor thread
 * pairs every accepted program socket with a fresh peer connection and starts two pump threads,
 * one per direction. Each pump cuts its bytes into units with NextUnit. Writes towards the program
 * happen under toProgram_, which also guards programFd_, the newest session's program socket that
 * InjectToProgram writes to, so injected units fall between whole peer units. The destructor shuts
 * down every socket under sessions_ so that blocked accepts and reads return, joins all threads,
 * and only then closes the descriptors.
 */
#include "tap_relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include "loopback_socket.h"
#include "simconnect/wire_codec.h"

namespace {

// SimConnect packets and messages start with their size; anything that does
// not look like one is passed on as it comes.
constexpr std::size_t kSmallestUnit = 12;
constexpr std::size_t kLargestUnit = 1u << 20;

}  // namespace

TapRelay::TapRelay(Framing framing, std::uint16_t peerPort, Observer observer)
    : framing_(framing), peerPort_(peerPort), observer_(std::move(observer)) {
  listener_ = loopback::Listen(&port_);
  // The thread starts last because AcceptLoop uses listener_ and port_.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TapRelay::~TapRelay() {
  {
    std::lock_guard lock(sessions_);
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // shutdown wakes the threads blocked on these sockets while their descriptor numbers stay
    // valid; closing waits until after the joins.
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  acceptor_.join();
  for (auto& pump : pumps_) pump.join();
  for (int fd : fds_) ::close(fd);
  ::close(listener_);
}

void TapRelay::AcceptLoop() {
  for (;;) {
    int program = loopback::Accept(listener_);
    // Accept fails once the listener has been shut down.
    if (program < 0) return;
    int peer = -1;
    try {
      // If the peer is unreachable, only this program connection is dropped.
      peer = loopback::Connect(peerPort_);
    } catch (const std::exception&) {
      ::close(program);
      continue;
    }
    std::lock_guard lock(sessions_);
    // Because this check happens under the destructor's lock, every session either gets registered
    // in fds_ before shutdown or is discarded here.
    if (stopping_) {
      ::close(program);
      ::close(peer);
      return;
    }
    fds_.insert(fds_.end(), {program, peer});
    {
      std::lock_guard write(toProgram_);
      // A newer session replaces the older one as the injection target.
      programFd_ = program;
    }
    pumps_.emplace_back([this, program, peer] { Pump(program, peer, Direction::FromProgram); });
    pumps_.emplace_back([this, program, peer] { Pump(peer, program, Direction::ToProgram); });
  }
}

std::size_t TapRelay::NextUnit(const std::string& pending) const {
  if (framing_ == Framing::Lines) {
    auto end = pending.find('\n');
    return end == std::string::npos ? 0 : end + 1;
  }
  if (pending.size() < 4) return 0;
  std::size_t size = simconnect::wire::ReadU32(
      simconnect::wire::ByteView(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size()), 0);
  // A size word outside 12 bytes to 1 MiB passes everything pending as one unit. With 30 bytes
  // pending, a size of 20 returns 20, while a size of 40 returns 0 and waits for more.
  if (size < kSmallestUnit || size > kLargestUnit) return pending.size();
  return pending.size() >= size ? size : 0;
}

void TapRelay::Pump(int from, int to, Direction direction) {
  std::string pending;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) break;
    const auto readAt = Clock::now();
    pending.append(buffer, static_cast<std::size_t>(n));
    // Drains every complete unit; any partial remainder waits for the next read.
    while (std::size_t length = NextUnit(pending)) {
      std::string_view unit(pending.data(), length);
      bool written;
      if (direction == Direction::FromProgram) {
        observer_(direction, unit, readAt);
        written = loopback::WriteAll(to, unit.data(), unit.size());
      } else {
        // Holding the lock keeps InjectToProgram from writing in the middle of this unit.
        std::lock_guard write(toProgram_);
        const auto at = Clock::now();
        written = loopback::WriteAll(to, unit.data(), unit.size());
        observer_(direction, unit, at);
      }
      pending.erase(0, length);
      if (!written) break;
    }
  }
  // Either side gone: end both directions of this session.
  ::shutdown(from, SHUT_RDWR);
  ::shutdown(to, SHUT_RDWR);
  if (direction == Direction::ToProgram) {
    std::lock_guard write(toProgram_);
    // Cleared only if no later session has taken programFd_.
    if (programFd_ == to) programFd_ = -1;
  }
}

std::optional<TapRelay::Clock::time_point> TapRelay::InjectToProgram(std::string_view unit) {
  std::lock_guard write(toProgram_);
  if (programFd_ < 0) return std::nullopt;
  const auto at = Clock::now();
  const bool written = loopback::WriteAll(programFd_, unit.data(), unit.size());
  // The observer is told even when the write fails.
  observer_(Direction::ToProgram, unit, at);
  if (!written) return std::nullopt;
  return at;
}

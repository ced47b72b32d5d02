#include "platform/socket_wait.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

// Idle time before the first probe, the gap between probes and how many may
// go unanswered: 10 + 3 * 5 = 25 s. Unacknowledged data gives up after 30 s.
constexpr int kKeepIdleSeconds = 10;
constexpr int kKeepIntervalSeconds = 5;
constexpr int kKeepProbes = 3;
constexpr unsigned kUserTimeoutMs = 30000;

class PollWaiter : public SocketReadWaiter {
 public:
  PollWaiter(int socket, int wake) : socket_(socket), wake_(wake) {}
  ~PollWaiter() override { ::close(wake_); }

  Result Wait() override {
    for (;;) {
      if (stopped_.load()) return Result::kStopped;
      pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
      const int n = ::poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Result::kFailed;
      }
      if (stopped_.load() || (fds[1].revents & POLLIN)) return Result::kStopped;
      if (fds[0].revents != 0) return Result::kReadable;
    }
  }

  void Stop() override {
    stopped_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
  }

 private:
  int socket_;
  int wake_;
  std::atomic<bool> stopped_{false};
};

void SetIntOption(int socket, int level, int name, int value) {
  ::setsockopt(socket, level, name, &value, sizeof value);
}

std::atomic<bool> g_keepAlive{true};

}  // namespace

void SetLinkKeepAlive(bool on) { g_keepAlive.store(on); }

std::unique_ptr<SocketReadWaiter> SocketReadWaiter::Create(NativeSocket socket) {
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return nullptr;
  return std::make_unique<PollWaiter>(static_cast<int>(socket), wake);
}

void ConfigureLinkSocket(NativeSocket native, bool noDelay) {
  const int socket = static_cast<int>(native);
  if (noDelay) SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
  if (!g_keepAlive.load()) return;
  SetIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
  SetIntOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
  SetIntOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
  SetIntOption(socket, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
  SetIntOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUserTimeoutMs));
}

}  // namespace platform

#include "platform/socket_wait.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>

namespace platform {
namespace {

// Idle time before the first probe, the gap between probes and how many may
// go unanswered: 10 + 3 * 5 = 25 s. Unacknowledged data gives up after 30 s.
constexpr int kKeepIdleSeconds = 10;
constexpr int kKeepIntervalSeconds = 5;
constexpr int kKeepProbes = 3;
constexpr unsigned kUserTimeoutMs = 30000;

// poll() waits on the descriptor itself.
class DescriptorWatch : public SocketWatch {
 public:
  explicit DescriptorWatch(NativeSocket socket) : socket_(socket) {}
  std::uintptr_t Waitable() const override { return socket_; }
  bool TakeReadable() override { return true; }

 private:
  NativeSocket socket_;
};

void SetIntOption(int socket, int level, int name, int value) {
  ::setsockopt(socket, level, name, &value, sizeof value);
}

std::atomic<bool> g_keepAlive{true};

}  // namespace

void SetLinkKeepAlive(bool on) { g_keepAlive.store(on); }

std::unique_ptr<SocketWatch> SocketWatch::Create(NativeSocket socket) {
  return std::make_unique<DescriptorWatch>(socket);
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

bool HoldSegments(NativeSocket native, bool hold) {
#ifdef TCP_CORK
  const int value = hold ? 1 : 0;
  return ::setsockopt(static_cast<int>(native), IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0;
#else
  (void)native;
  (void)hold;
  return false;
#endif
}

}  // namespace platform

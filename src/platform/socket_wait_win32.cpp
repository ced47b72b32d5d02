#include "platform/socket_wait.h"

#include <winsock2.h>

#include <mstcpip.h>
#include <windows.h>

#include <atomic>

namespace platform {
namespace {

// Probes after 10 s of silence, then every 2 s; Windows gives up after ten
// unanswered probes, so a vanished peer is noticed within 30 s.
constexpr ULONG kKeepIdleMs = 10000;
constexpr ULONG kKeepIntervalMs = 2000;

// The socket's read and close news set a network event of its own.
class NetworkEventWatch : public SocketWatch {
 public:
  NetworkEventWatch(SOCKET socket, WSAEVENT network) : socket_(socket), network_(network) {}
  ~NetworkEventWatch() override {
    ::WSAEventSelect(socket_, nullptr, 0);
    ::WSACloseEvent(network_);
  }

  std::uintptr_t Waitable() const override { return reinterpret_cast<std::uintptr_t>(network_); }

  bool TakeReadable() override {
    WSANETWORKEVENTS events{};
    // A failure to ask is reported as readable: the read that follows tells.
    if (::WSAEnumNetworkEvents(socket_, network_, &events) != 0) return true;
    return (events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0;
  }

 private:
  SOCKET socket_;
  WSAEVENT network_;
};

std::atomic<bool> g_keepAlive{true};

}  // namespace

void SetLinkKeepAlive(bool on) { g_keepAlive.store(on); }

std::unique_ptr<SocketWatch> SocketWatch::Create(NativeSocket native) {
  const SOCKET socket = static_cast<SOCKET>(native);
  WSAEVENT network = ::WSACreateEvent();
  if (network == WSA_INVALID_EVENT) return nullptr;
  // Data still unread re-signals FD_READ after every receive, so nothing that
  // arrived before the watch was made is missed.
  if (::WSAEventSelect(socket, network, FD_READ | FD_CLOSE) != 0) {
    ::WSACloseEvent(network);
    return nullptr;
  }
  return std::make_unique<NetworkEventWatch>(socket, network);
}

void ConfigureLinkSocket(NativeSocket native, bool noDelay) {
  const SOCKET socket = static_cast<SOCKET>(native);
  if (noDelay) {
    BOOL on = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  }
  if (!g_keepAlive.load()) return;
  tcp_keepalive settings{1, kKeepIdleMs, kKeepIntervalMs};
  DWORD returned = 0;
  ::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0, &returned, nullptr, nullptr);
}

// Winsock has no corking option; Nagle's delay, the nearest thing, is off on
// these links for a reason.
bool HoldSegments(NativeSocket, bool) { return false; }

}  // namespace platform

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
constexpr DWORD kLookAgainMs = 1000;

// The socket's network events and a stop event, waited on together.
class EventWaiter : public SocketReadWaiter {
 public:
  EventWaiter(SOCKET socket, WSAEVENT network, HANDLE stop) : socket_(socket), network_(network), stop_(stop) {}
  ~EventWaiter() override {
    ::WSAEventSelect(socket_, nullptr, 0);
    ::WSACloseEvent(network_);
    ::CloseHandle(stop_);
  }

  Result Wait() override {
    HANDLE handles[2] = {stop_, network_};
    for (;;) {
      const DWORD waited = ::WaitForMultipleObjects(2, handles, FALSE, kLookAgainMs);
      if (waited == WAIT_OBJECT_0) return Result::kStopped;
      // Not every reset is reported as FD_CLOSE (Wine drops some): a look
      // once a second finds a broken link anyway, at one wake-up a second.
      if (waited == WAIT_TIMEOUT) return Result::kReadable;
      if (waited != WAIT_OBJECT_0 + 1) return Result::kFailed;
      WSANETWORKEVENTS events{};
      if (::WSAEnumNetworkEvents(socket_, network_, &events) != 0) return Result::kFailed;
      if (events.lNetworkEvents & (FD_READ | FD_CLOSE)) return Result::kReadable;
    }
  }

  void Stop() override { ::SetEvent(stop_); }

 private:
  SOCKET socket_;
  WSAEVENT network_;
  HANDLE stop_;
};

std::atomic<bool> g_keepAlive{true};

}  // namespace

void SetLinkKeepAlive(bool on) { g_keepAlive.store(on); }

std::unique_ptr<SocketReadWaiter> SocketReadWaiter::Create(NativeSocket native) {
  const SOCKET socket = static_cast<SOCKET>(native);
  WSAEVENT network = ::WSACreateEvent();
  if (network == WSA_INVALID_EVENT) return nullptr;
  HANDLE stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (stop == nullptr) {
    ::WSACloseEvent(network);
    return nullptr;
  }
  // Data still unread re-signals FD_READ after every receive, so nothing that
  // arrived before the waiter was made is missed.
  if (::WSAEventSelect(socket, network, FD_READ | FD_CLOSE) != 0) {
    ::WSACloseEvent(network);
    ::CloseHandle(stop);
    return nullptr;
  }
  return std::make_unique<EventWaiter>(socket, network, stop);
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

}  // namespace platform

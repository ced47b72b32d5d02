// The asynchronous socket as the platform's own: a non-blocking Windows
// Sockets socket whose network events (WSAAsyncSelect) and name lookups
// (WSAAsyncGetHostByName) arrive as messages to a hidden message-only window
// of the owning thread, whose WorkerThread loop dispatches them.
#include "platform/async_socket.h"
#include "platform/socket_wait.h"

#include "platform/socket_errors.h"
#include "platform/worker_thread.h"

#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

enum class Phase { NotCreated, Created, Connecting, Connected, Closed };

constexpr char kWindowClass[] = "ZelnoraAsyncSocket";
constexpr UINT kNetworkEvent = WM_APP + 10;
constexpr UINT kNameResolved = WM_APP + 11;
constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

int Fail(int code) {
  WSASetLastError(code);
  return -1;
}

bool Refuse(int code) {
  WSASetLastError(code);
  return false;
}

// Windows Sockets stays started for the life of the process.
bool StartSockets() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

struct AsyncSocket::Impl {
  explicit Impl(AsyncSocket* o) : owner(o) {}

  AsyncSocket* const owner;
  HWND window = nullptr;  // owning thread's; events and lookups arrive here

  // Owning thread only.
  std::vector<char> hostBuffer = std::vector<char>(MAXGETHOSTSTRUCT);
  unsigned short pendingPort = 0;
  int readError = 0;           // set by Receive; a broken connection ends with it
  bool closeReported = false;  // OnClose was called for this connection

  std::mutex lock;  // guards everything below
  Phase phase = Phase::NotCreated;
  SOCKET socket = INVALID_SOCKET;
  HANDLE lookup = nullptr;  // the name lookup under way
  std::string queued;       // bytes the connection could not take yet

  bool OpenSocket();  // under `lock`
  void OnNetworkEvent(SOCKET from, int event, int error);
  void OnNameResolved(HANDLE from, int error);
  void FailConnect(int code);
  void Flush();
  void ReceiveUntilDrained();
  int ResetError();
  void ReportClose(int error);

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static bool RegisterWindowClass();
};

bool AsyncSocket::Impl::OpenSocket() {
  socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return false;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::WSAAsyncSelect(socket, window, kNetworkEvent, kAllEvents) != 0) {
    const int error = ::WSAGetLastError();
    ::closesocket(socket);
    socket = INVALID_SOCKET;
    ::WSASetLastError(error);
    return false;
  }
  return true;
}

LRESULT CALLBACK AsyncSocket::Impl::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* impl = reinterpret_cast<Impl*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (impl != nullptr) {
    if (message == kNetworkEvent) {
      impl->OnNetworkEvent(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
      return 0;
    }
    if (message == kNameResolved) {
      impl->OnNameResolved(reinterpret_cast<HANDLE>(wParam), WSAGETASYNCERROR(lParam));
      return 0;
    }
    if (message == WM_NCDESTROY) ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

bool AsyncSocket::Impl::RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassA(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

void AsyncSocket::Impl::FailConnect(int code) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (phase == Phase::Closed) return;
    // A failed attempt leaves the socket unusable; make a fresh one for the next.
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    socket = INVALID_SOCKET;
    phase = OpenSocket() ? Phase::Created : Phase::Closed;
  }
  owner->OnConnect(code);
}

void AsyncSocket::Impl::OnNameResolved(HANDLE from, int error) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (phase != Phase::Connecting || from != lookup) return;  // cancelled or stale
    lookup = nullptr;
  }
  const auto* host = reinterpret_cast<const hostent*>(hostBuffer.data());
  if (error != 0 || host->h_addrtype != AF_INET || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
    FailConnect(WSAHOST_NOT_FOUND);
    return;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(pendingPort);
  std::memcpy(&peer.sin_addr, host->h_addr_list[0], sizeof peer.sin_addr);
  int failure = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (phase != Phase::Connecting) return;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
      failure = ::WSAGetLastError();
      if (failure == WSAEWOULDBLOCK) failure = 0;  // FD_CONNECT follows
    }
  }
  if (failure != 0) FailConnect(failure);
}

void AsyncSocket::Impl::OnNetworkEvent(SOCKET from, int event, int error) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (from != socket || phase == Phase::Closed) return;  // a socket replaced or closed since
  }
  switch (event) {
    case FD_CONNECT:
      if (error != 0) {
        FailConnect(error);
        return;
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        if (phase != Phase::Connecting) return;
        phase = Phase::Connected;
        closeReported = false;
      }
      // Commands are paced by pauses of their own; none may wait for an ack.
      ConfigureLinkSocket(static_cast<NativeSocket>(socket), true);
      owner->OnConnect(0);
      return;
    case FD_READ:
      if (closeReported) return;
      readError = 0;
      owner->OnReceive(error);
      // A read that found the connection broken ends it, as on a reset no
      // close event may follow.
      if (readError != 0) ReportClose(readError);
      return;
    case FD_WRITE:
      Flush();
      return;
    case FD_CLOSE:
      if (closeReported) return;
      if (error == 0) {
        readError = 0;
        ReceiveUntilDrained();  // the peer's last bytes come first
        error = readError != 0 ? readError : ResetError();
      }
      ReportClose(error);
      return;
    default:
      return;
  }
}

void AsyncSocket::Impl::ReceiveUntilDrained() {
  u_long waiting = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (phase != Phase::Connected) return;
      u_long now = 0;
      if (::ioctlsocket(socket, FIONREAD, &now) != 0 || now == 0) return;
      if (waiting != 0 && now >= waiting) return;  // the handler reads nothing more
      waiting = now;
    }
    owner->OnReceive(0);
  }
}

void AsyncSocket::Impl::ReportClose(int error) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (phase != Phase::Connected || closeReported) return;
    closeReported = true;
  }
  owner->OnClose(error);
}

// A close reported without an error may still be a reset (Wine reports it
// so): the socket itself tells.
int AsyncSocket::Impl::ResetError() {
  std::lock_guard<std::mutex> guard(lock);
  if (phase != Phase::Connected) return 0;
  char byte = 0;
  if (::recv(socket, &byte, 1, MSG_PEEK) != SOCKET_ERROR) return 0;
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK ? 0 : error;
}

void AsyncSocket::Impl::Flush() {
  std::lock_guard<std::mutex> guard(lock);
  while (phase == Phase::Connected && !queued.empty()) {
    const int chunk = queued.size() > (1u << 20) ? (1 << 20) : static_cast<int>(queued.size());
    const int sent = ::send(socket, queued.data(), chunk, 0);
    if (sent == SOCKET_ERROR) {
      // Would block: FD_WRITE comes again. Broken: the read side reports OnClose.
      if (::WSAGetLastError() != WSAEWOULDBLOCK) queued.clear();
      return;
    }
    queued.erase(0, static_cast<std::size_t>(sent));
  }
}

AsyncSocket::AsyncSocket() : impl_(std::make_shared<Impl>(this)) {}

AsyncSocket::~AsyncSocket() { Close(); }

bool AsyncSocket::Create() {
  if (WorkerThread::Current() == nullptr || !StartSockets()) return Refuse(WSANOTINITIALISED);
  std::lock_guard<std::mutex> guard(impl_->lock);
  if (impl_->phase != Phase::NotCreated) return Refuse(WSAEINVAL);
  if (!Impl::RegisterWindowClass()) return Refuse(WSASYSCALLFAILURE);
  impl_->window = ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleA(nullptr), impl_.get());
  if (impl_->window == nullptr) return Refuse(WSASYSCALLFAILURE);
  if (!impl_->OpenSocket()) {
    const int error = ::WSAGetLastError();
    ::DestroyWindow(impl_->window);
    impl_->window = nullptr;
    return Refuse(error);
  }
  impl_->phase = Phase::Created;
  return true;
}

bool AsyncSocket::Connect(const std::string& host, unsigned port) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  switch (impl_->phase) {
    case Phase::NotCreated:
    case Phase::Closed:
      return Refuse(WSAENOTSOCK);
    case Phase::Connecting:
      return Refuse(WSAEALREADY);
    case Phase::Connected:
      return Refuse(WSAEISCONN);
    case Phase::Created:
      break;
  }
  if (port > 65535 || host.empty()) return Refuse(WSAEINVAL);

  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    peer.sin_addr = address;
    if (::connect(impl_->socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
      // Done at once: FD_CONNECT still reports it on the owning thread.
    } else if (::WSAGetLastError() != WSAEWOULDBLOCK) {
      // The outcome of every attempt reaches OnConnect, this one included.
      ::PostMessageA(impl_->window, kNetworkEvent, impl_->socket, WSAMAKESELECTREPLY(FD_CONNECT, ::WSAGetLastError()));
    }
  } else {
    // The lookup runs in the background; its answer arrives at the window.
    impl_->pendingPort = static_cast<unsigned short>(port);
    impl_->lookup = ::WSAAsyncGetHostByName(impl_->window, kNameResolved, host.c_str(), impl_->hostBuffer.data(),
                                            static_cast<int>(impl_->hostBuffer.size()));
    if (impl_->lookup == nullptr) return Refuse(::WSAGetLastError());
  }
  impl_->phase = Phase::Connecting;
  return Refuse(WSAEWOULDBLOCK);
}

int AsyncSocket::Send(const void* data, int length, int flags) {
  if (length < 0 || (data == nullptr && length > 0) || flags != 0) return Fail(WSAEINVAL);
  const char* bytes = static_cast<const char*>(data);
  const auto size = static_cast<std::size_t>(length);

  std::lock_guard<std::mutex> guard(impl_->lock);
  if (impl_->phase != Phase::Connected) return Fail(WSAENOTCONN);
  if (size == 0) return 0;
  if (impl_->queued.size() + size > kMaxQueuedBytes) return Fail(WSAENOBUFS);

  std::size_t sent = 0;
  if (impl_->queued.empty()) {
    const int n = ::send(impl_->socket, bytes, length, 0);
    if (n != SOCKET_ERROR) {
      sent = static_cast<std::size_t>(n);
    } else if (::WSAGetLastError() != WSAEWOULDBLOCK) {
      return Fail(::WSAGetLastError());
    }
  }
  // The rest goes out on the owning thread when FD_WRITE says there is room.
  if (sent < size) impl_->queued.append(bytes + sent, size - sent);
  return length;
}

int AsyncSocket::Receive(void* buffer, int length, int flags) {
  if (length < 0 || (buffer == nullptr && length > 0) || flags != 0) return Fail(WSAEINVAL);
  SOCKET socket = INVALID_SOCKET;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->phase != Phase::Connected) return Fail(WSAENOTCONN);
    socket = impl_->socket;
  }
  const int n = ::recv(socket, static_cast<char*>(buffer), length, 0);
  if (n != SOCKET_ERROR) return n;
  const int error = ::WSAGetLastError();
  if (error != WSAEWOULDBLOCK) impl_->readError = error;
  return Fail(error);
}

void AsyncSocket::Close() {
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->phase == Phase::Closed || impl_->phase == Phase::NotCreated) {
      impl_->phase = Phase::Closed;
      return;
    }
    impl_->phase = Phase::Closed;
    if (impl_->lookup != nullptr) ::WSACancelAsyncRequest(impl_->lookup);
    impl_->lookup = nullptr;
    if (impl_->socket != INVALID_SOCKET) ::closesocket(impl_->socket);
    impl_->socket = INVALID_SOCKET;
    impl_->queued.clear();
    window = impl_->window;
    impl_->window = nullptr;
  }
  if (window == nullptr) return;
  // Destroyed on its own thread; from elsewhere the close message does it there.
  if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
    ::DestroyWindow(window);
  } else {
    ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    ::PostMessageA(window, WM_CLOSE, 0, 0);
  }
}

int AsyncSocket::GetLastError() { return WSAGetLastError(); }

void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnClose(int) {}

}  // namespace platform

#include "platform/async_socket.h"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "platform/socket_errors.h"
#include "platform/socket_wait.h"
#include "platform/worker_thread.h"

namespace platform {
namespace {

enum class Phase { NotCreated, Created, Connecting, Connected, Closed };

int Fail(int code) {
  WSASetLastError(code);
  return -1;
}

bool Refuse(int code) {
  WSASetLastError(code);
  return false;
}

}  // namespace

struct AsyncSocket::Impl : std::enable_shared_from_this<AsyncSocket::Impl> {
  explicit Impl(AsyncSocket* o) : owner(o) {}

  AsyncSocket* const owner;
  asio::io_context* context = nullptr;  // the owning thread's loop; set by Create under `lock`

  // Owning thread only.
  std::optional<asio::ip::tcp::socket> tcp;
  std::optional<asio::ip::tcp::resolver> resolver;
  std::string inFlight;  // bytes async_write is writing
  bool peerClosed = false;
  int readError = 0;

  std::mutex lock;  // guards everything below
  Phase phase = Phase::NotCreated;
  int fd = -1;         // the connected descriptor, for sends from any thread
  std::string queued;  // bytes waiting behind inFlight
  std::size_t inFlightSize = 0;
  bool writing = false;  // an owning-thread write is scheduled or running

  bool IsClosed() {
    std::lock_guard<std::mutex> guard(lock);
    return phase == Phase::Closed;
  }

  bool OpenTcp(std::error_code& error) {
    tcp.emplace(*context);
    tcp->open(asio::ip::tcp::v4(), error);
    if (!error) tcp->bind(asio::ip::tcp::endpoint(asio::ip::tcp::v4(), 0), error);
    return !error;
  }

  void StartResolve(const std::string& host, unsigned short port);
  void Resolved(const std::error_code& error, const asio::ip::tcp::resolver::results_type& results,
                unsigned short port);
  void FailConnect(int code);
  void StartConnect(const asio::ip::tcp::endpoint& endpoint);
  void Connected(const std::error_code& error);
  void WaitForData();
  void DataReady(const std::error_code& error);
  void Flush();
  void Written(const std::error_code& error);
};

void AsyncSocket::Impl::StartResolve(const std::string& host, unsigned short port) {
  if (IsClosed()) return;
  // The lookup runs on asio's resolver thread, so neither the caller of
  // Connect nor this loop waits for a slow name server.
  if (!resolver) resolver.emplace(*context);
  std::weak_ptr<Impl> weak = weak_from_this();
  resolver->async_resolve(
      asio::ip::tcp::v4(), host, "",
      [weak, port](const std::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
        if (auto self = weak.lock()) self->Resolved(error, results, port);
      });
}

void AsyncSocket::Impl::Resolved(const std::error_code& error, const asio::ip::tcp::resolver::results_type& results,
                                 unsigned short port) {
  if (error == asio::error::operation_aborted || IsClosed()) return;
  if (error || results.empty()) {
    FailConnect(kWSAHOST_NOT_FOUND);
    return;
  }
  StartConnect(asio::ip::tcp::endpoint(results.begin()->endpoint().address(), port));
}

void AsyncSocket::Impl::FailConnect(int code) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (phase == Phase::Closed) return;
    phase = Phase::Created;
  }
  owner->OnConnect(code);
}

void AsyncSocket::Impl::StartConnect(const asio::ip::tcp::endpoint& endpoint) {
  if (IsClosed()) return;
  std::weak_ptr<Impl> weak = weak_from_this();
  tcp->async_connect(endpoint, [weak](const std::error_code& error) {
    if (auto self = weak.lock()) self->Connected(error);
  });
}

void AsyncSocket::Impl::Connected(const std::error_code& error) {
  if (error == asio::error::operation_aborted) return;
  if (error) {
    // A failed attempt leaves the socket unusable; make a fresh one for the next.
    std::error_code ignored;
    tcp->close(ignored);
    std::error_code reopen;
    OpenTcp(reopen);
    FailConnect(ToSocketError(error));
    return;
  }
  std::error_code ignored;
  tcp->non_blocking(true, ignored);
  // Commands are paced by pauses of their own; none may wait for an ack.
  ConfigureLinkSocket(static_cast<NativeSocket>(tcp->native_handle()), true);
  {
    std::lock_guard<std::mutex> guard(lock);
    if (phase == Phase::Closed) return;
    phase = Phase::Connected;
    fd = tcp->native_handle();
  }
  owner->OnConnect(0);
  if (!IsClosed()) WaitForData();
}

void AsyncSocket::Impl::WaitForData() {
  std::weak_ptr<Impl> weak = weak_from_this();
  tcp->async_wait(asio::socket_base::wait_read, [weak](const std::error_code& error) {
    if (auto self = weak.lock()) self->DataReady(error);
  });
}

void AsyncSocket::Impl::DataReady(const std::error_code& error) {
  if (IsClosed() || error == asio::error::operation_aborted) return;
  if (error) {
    owner->OnClose(ToSocketError(error));
    return;
  }
  peerClosed = false;
  readError = 0;
  owner->OnReceive(0);
  if (IsClosed()) return;
  if (peerClosed) {
    owner->OnClose(0);
  } else if (readError != 0) {
    owner->OnClose(readError);
  } else {
    WaitForData();
  }
}

void AsyncSocket::Impl::Flush() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (phase != Phase::Connected) {
      queued.clear();
      writing = false;
      return;
    }
    inFlight.swap(queued);
    queued.clear();
    inFlightSize = inFlight.size();
  }
  std::weak_ptr<Impl> weak = weak_from_this();
  asio::async_write(*tcp, asio::buffer(inFlight), [weak](const std::error_code& error, std::size_t) {
    if (auto self = weak.lock()) self->Written(error);
  });
}

void AsyncSocket::Impl::Written(const std::error_code& error) {
  inFlight.clear();
  {
    std::lock_guard<std::mutex> guard(lock);
    inFlightSize = 0;
    if (error || queued.empty() || phase != Phase::Connected) {
      // A broken connection is reported by the read side as OnClose.
      queued.clear();
      writing = false;
      return;
    }
  }
  Flush();
}

AsyncSocket::AsyncSocket() : impl_(std::make_shared<Impl>(this)) {}

AsyncSocket::~AsyncSocket() { Close(); }

bool AsyncSocket::Create() {
  WorkerThread* thread = WorkerThread::Current();
  if (thread == nullptr) return Refuse(kWSANOTINITIALISED);
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->phase != Phase::NotCreated) return Refuse(kWSAEINVAL);
    impl_->context = &thread->EventContext();
  }
  std::error_code error;
  if (!impl_->OpenTcp(error)) return Refuse(ToSocketError(error));
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->phase = Phase::Created;
  return true;
}

bool AsyncSocket::Connect(const std::string& host, unsigned port) {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    switch (impl_->phase) {
      case Phase::NotCreated:
      case Phase::Closed:
        return Refuse(kWSAENOTSOCK);
      case Phase::Connecting:
        return Refuse(kWSAEALREADY);
      case Phase::Connected:
        return Refuse(kWSAEISCONN);
      case Phase::Created:
        break;
    }
  }
  if (port > 65535) return Refuse(kWSAEINVAL);

  if (host.empty()) return Refuse(kWSAEINVAL);

  std::error_code error;
  const asio::ip::address_v4 address = asio::ip::make_address_v4(host, error);
  const bool isName = static_cast<bool>(error);
  const auto portNumber = static_cast<unsigned short>(port);
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->phase != Phase::Created) return Refuse(kWSAEALREADY);
    impl_->phase = Phase::Connecting;
  }
  std::weak_ptr<Impl> weak = impl_;
  if (isName) {
    asio::post(*impl_->context, [weak, host, portNumber] {
      if (auto self = weak.lock()) self->StartResolve(host, portNumber);
    });
  } else {
    const asio::ip::tcp::endpoint endpoint(address, portNumber);
    asio::post(*impl_->context, [weak, endpoint] {
      if (auto self = weak.lock()) self->StartConnect(endpoint);
    });
  }
  return Refuse(kWSAEWOULDBLOCK);
}

int AsyncSocket::Send(const void* data, int length, int flags) {
  if (length < 0 || (data == nullptr && length > 0) || flags != 0) return Fail(kWSAEINVAL);
  const char* bytes = static_cast<const char*>(data);
  const auto size = static_cast<std::size_t>(length);

  std::lock_guard<std::mutex> guard(impl_->lock);
  if (impl_->phase != Phase::Connected) return Fail(kWSAENOTCONN);
  if (size == 0) return 0;
  if (impl_->queued.size() + impl_->inFlightSize + size > kMaxQueuedBytes) return Fail(kWSAENOBUFS);

  std::size_t sent = 0;
  if (!impl_->writing) {
    const ssize_t n = ::send(impl_->fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent = static_cast<std::size_t>(n);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return Fail(ToSocketError(std::error_code(errno, std::system_category())));
    }
  }
  if (sent < size) {
    impl_->queued.append(bytes + sent, size - sent);
    if (!impl_->writing) {
      impl_->writing = true;
      std::weak_ptr<Impl> weak = impl_;
      asio::post(*impl_->context, [weak] {
        if (auto self = weak.lock()) self->Flush();
      });
    }
  }
  return length;
}

int AsyncSocket::Receive(void* buffer, int length, int flags) {
  if (length < 0 || (buffer == nullptr && length > 0) || flags != 0) return Fail(kWSAEINVAL);
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->phase != Phase::Connected) return Fail(kWSAENOTCONN);
  }
  if (impl_->peerClosed) return 0;
  std::error_code error;
  const std::size_t n = impl_->tcp->receive(asio::buffer(buffer, static_cast<std::size_t>(length)), 0, error);
  if (error == asio::error::eof) {
    impl_->peerClosed = true;
    return 0;
  }
  if (error == asio::error::would_block || error == asio::error::try_again) return Fail(kWSAEWOULDBLOCK);
  if (error) {
    impl_->readError = ToSocketError(error);
    return Fail(impl_->readError);
  }
  return static_cast<int>(n);
}

void AsyncSocket::Close() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->phase == Phase::Closed) return;
    impl_->phase = Phase::Closed;
    impl_->fd = -1;
    impl_->queued.clear();
  }
  if (impl_->tcp) {
    std::error_code ignored;
    impl_->tcp->close(ignored);
  }
  if (impl_->resolver) impl_->resolver->cancel();
}

int AsyncSocket::GetLastError() { return WSAGetLastError(); }

void AsyncSocket::OnConnect(int) {}
void AsyncSocket::OnReceive(int) {}
void AsyncSocket::OnClose(int) {}

}  // namespace platform

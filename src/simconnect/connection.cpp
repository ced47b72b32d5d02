#include "simconnect/connection.h"

#include <algorithm>
#include <string>

namespace simconnect {
namespace {

using asio::ip::tcp;

// At most this many socket reads per dispatch, so a server that never stops
// sending cannot hold the caller; what is left is read on the next call.
constexpr int kMaxReadsPerDispatch = 64;

// The connection whose callback runs on this thread, to refuse re-entry.
thread_local const Connection* t_dispatching = nullptr;

// Addresses of the preferred family first, last one first (as the platform's
// clients pick the last matching address), then the others in order.
std::vector<tcp::endpoint> OrderCandidates(const tcp::resolver::results_type& results, bool ipv6) {
  std::vector<tcp::endpoint> preferred;
  std::vector<tcp::endpoint> others;
  for (const auto& entry : results) {
    const tcp::endpoint endpoint = entry.endpoint();
    (endpoint.address().is_v6() == ipv6 ? preferred : others).push_back(endpoint);
  }
  std::reverse(preferred.begin(), preferred.end());
  preferred.insert(preferred.end(), others.begin(), others.end());
  return preferred;
}

bool WouldBlock(const asio::error_code& ec) { return ec == asio::error::would_block || ec == asio::error::try_again; }

}  // namespace

Connection::Connection(const Endpoint& endpoint) : socket_(io_), readChunk_(endpoint.readChunkSize) {}

Connection::~Connection() {
  StopNotification();
  asio::error_code ignored;
  socket_.close(ignored);
}

std::unique_ptr<Connection> Connection::Connect(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                                HRESULT* error) {
  std::unique_ptr<Connection> connection(new Connection(endpoint));
  asio::io_context& io = connection->io_;
  tcp::socket& socket = connection->socket_;
  tcp::resolver resolver(io);

  bool done = false;
  asio::error_code result = asio::error::timed_out;
  auto connectTo = [&](const std::vector<tcp::endpoint>& candidates) {
    asio::async_connect(socket, candidates, [&](const asio::error_code& ec, const tcp::endpoint&) {
      result = ec;
      done = true;
    });
  };

  asio::error_code literalError;
  const asio::ip::address literal = asio::ip::make_address(endpoint.host, literalError);
  if (!literalError) {
    connectTo({tcp::endpoint(literal, endpoint.port)});
  } else {
    // Name lookup runs on asio's resolver thread; a lookup that outlives the
    // timeout is cancelled, though the system resolver may finish it first.
    resolver.async_resolve(endpoint.host, std::to_string(endpoint.port), tcp::resolver::numeric_service,
                           [&](const asio::error_code& ec, const tcp::resolver::results_type& results) {
                             if (ec || results.empty()) {
                               result = ec ? ec : asio::error::host_not_found;
                               done = true;
                               return;
                             }
                             connectTo(OrderCandidates(results, endpoint.ipv6));
                           });
  }
  io.run_for(timeout);
  if (!done) {
    resolver.cancel();
    asio::error_code ignored;
    socket.close(ignored);
    io.restart();
    io.run();  // lets the cancelled handlers finish before they go out of scope
  }
  if (!done || result) {
    if (error) *error = E_FAIL;
    return nullptr;
  }

  asio::error_code ec;
  socket.non_blocking(true, ec);
  if (!ec) platform::ConfigureLinkSocket(static_cast<platform::NativeSocket>(socket.native_handle()), endpoint.noDelay);
  if (ec) {
    if (error) *error = E_FAIL;
    return nullptr;
  }
  io.restart();
  if (error) *error = S_OK;
  return connection;
}

HRESULT Connection::Send(const wire::ClientPacket& packet) {
  const std::lock_guard lock(sendMutex_);
  if (sendBroken_ || shutdown_) return E_FAIL;
  const DWORD id = nextPacketId_++;
  if (!WriteAll(wire::EncodePacket(packet, id))) {
    // A packet may be half sent: nothing after it could be understood.
    sendBroken_ = true;
    Shutdown();
    return E_FAIL;
  }
  const std::lock_guard idLock(lastIdMutex_);
  lastIdByThread_[std::this_thread::get_id()] = id;
  return S_OK;
}

bool Connection::WriteAll(const wire::Bytes& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (shutdown_) return false;
    asio::error_code ec;
    written += socket_.write_some(asio::buffer(bytes.data() + written, bytes.size() - written), ec);
    if (!ec) continue;
    if (!WouldBlock(ec)) return false;

    // The send buffer is full: wait, bounded, for the server to read.
    bool writable = false;
    asio::error_code waitError;
    socket_.async_wait(tcp::socket::wait_write, [&](const asio::error_code& e) {
      writable = true;
      waitError = e;
    });
    io_.restart();
    io_.run_for(kSendStallTimeout);
    if (!writable) {
      socket_.cancel(ec);
      io_.restart();
      io_.run();
      return false;
    }
    if (waitError) return false;
  }
  return true;
}

DWORD Connection::LastSentPacketId() const {
  const std::lock_guard lock(lastIdMutex_);
  const auto it = lastIdByThread_.find(std::this_thread::get_id());
  return it == lastIdByThread_.end() ? 0 : it->second;
}

HRESULT Connection::Dispatch(DispatchProc callback, void* context) {
  if (t_dispatching == this) return S_OK;  // called from our own callback
  const std::lock_guard lock(dispatchMutex_);
  if (linkBroken_) {
    breakReported_ = true;
    return SIMCONNECT_E_LINK_BROKEN;
  }

  t_dispatching = this;
  for (int read = 0; read < kMaxReadsPerDispatch && !linkBroken_; ++read) {
    const ReadResult result = ReadAvailable();
    while (!shutdown_ && received_.DeliverNext(callback, context)) {
    }
    if (received_.Failed() || result == ReadResult::Ended || shutdown_) linkBroken_ = true;
    if (result == ReadResult::Nothing) break;
  }
  t_dispatching = nullptr;
  {
    const std::lock_guard passLock(notifyMutex_);
    ++dispatchPasses_;
  }
  dispatched_.notify_all();

  if (linkBroken_) {
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);  // tell the server we are gone
  }
  return S_OK;
}

Connection::ReadResult Connection::ReadAvailable() {
  if (shutdown_) return ReadResult::Ended;
  asio::error_code ec;
  const std::size_t n = socket_.read_some(asio::buffer(readChunk_), ec);
  if (n > 0) received_.Append(wire::ByteView(readChunk_.data(), n));
  if (!ec) return n > 0 ? ReadResult::Data : ReadResult::Nothing;
  // End of stream or reset ends the link; bytes read with it were kept above.
  return WouldBlock(ec) ? ReadResult::Nothing : ReadResult::Ended;
}

bool Connection::SetDispatchNotification(Notify notify, void* context) {
  StopNotification();
  if (!notify) return true;
  readWaiter_ = platform::SocketReadWaiter::Create(static_cast<platform::NativeSocket>(socket_.native_handle()));
  if (!readWaiter_) return false;
  notifyStop_ = false;
  notifyThread_ = std::thread([this, notify, context] { WaitForMessages(notify, context); });
  return true;
}

void Connection::WaitForMessages(Notify notify, void* context) {
  for (;;) {
    const platform::SocketReadWaiter::Result waited = readWaiter_->Wait();
    if (waited == platform::SocketReadWaiter::Result::kStopped) return;
    std::uint64_t passes = 0;
    {
      const std::lock_guard lock(notifyMutex_);
      passes = dispatchPasses_;
    }
    if (waited == platform::SocketReadWaiter::Result::kFailed) {
      // Nothing more can be waited for: end the link, so the dispatch that
      // follows reports it instead of the caller sleeping for ever.
      Shutdown();
      notify(context);
      return;
    }
    notify(context);
    // Whatever made the socket readable stays so until a dispatch reads it.
    std::unique_lock lock(notifyMutex_);
    dispatched_.wait(lock, [&] { return notifyStop_ || dispatchPasses_ != passes; });
    if (notifyStop_) return;
  }
}

void Connection::StopNotification() {
  if (!notifyThread_.joinable()) return;
  {
    const std::lock_guard lock(notifyMutex_);
    notifyStop_ = true;
  }
  dispatched_.notify_all();
  readWaiter_->Stop();
  notifyThread_.join();
  readWaiter_.reset();
}

void Connection::Shutdown() {
  shutdown_ = true;
  asio::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
}

}  // namespace simconnect

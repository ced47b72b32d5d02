/*
 * Carries SimConnect bytes over one TCP socket, using asio synchronously: each blocking step runs
 * the private io_context for a bounded time. Connect either takes a literal address or resolves
 * the host, orders the candidate addresses, and connects within the timeout. It then switches the
 * socket to non-blocking mode. After that, WriteAll loops over partial writes and waits at most
 * sendStallTimeout_ whenever the send buffer is full, while ReadAvailable does one non-blocking
 * read. Shutdown may come from any thread: it sets an atomic flag that both loops check, then
 * shuts the socket down. OpenTcpTransport returns a connected transport or nullptr.
 */
#include "simconnect/tcp_transport.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <asio.hpp>

namespace simconnect {
namespace {

using asio::ip::tcp;

// Addresses of the preferred family first, last one first (as the platform's
// clients pick the last matching address), then the others in order.
std::vector<tcp::endpoint> OrderCandidates(const tcp::resolver::results_type& results, bool ipv6) {
  // Example with ipv6 false and results [A4, B6, C4]: preferred becomes [A4, C4] and is reversed
  // to [C4, A4]. Appending the others gives [C4, A4, B6].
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

// On a non-blocking socket both codes mean "nothing right now", not a broken link.
bool WouldBlock(const asio::error_code& ec) { return ec == asio::error::would_block || ec == asio::error::try_again; }

class TcpTransport final : public Transport {
 public:
  // socket_ is built on io_, which works only because io_ is declared before socket_ and is
  // therefore constructed first.
  explicit TcpTransport(std::chrono::milliseconds sendStallTimeout)
      : socket_(io_), sendStallTimeout_(sendStallTimeout) {}

  // Errors from close are ignored, since a destructor has no way to report them.
  ~TcpTransport() override {
    asio::error_code ignored;
    socket_.close(ignored);
  }

  bool Connect(const Endpoint& endpoint, std::chrono::milliseconds timeout);

  bool WriteAll(wire::ByteView bytes) override;
  ReadResult ReadAvailable(std::span<std::uint8_t> buffer, std::size_t* count) override;

  std::unique_ptr<platform::SocketWatch> CreateSocketWatch() override {
    return platform::SocketWatch::Create(static_cast<platform::NativeSocket>(socket_.native_handle()));
  }

  bool HoldWrites(bool hold) override {
    return platform::HoldSegments(static_cast<platform::NativeSocket>(socket_.native_handle()), hold);
  }

  void Shutdown() override {
    // The flag is set before the socket is shut down. A WriteAll loop on another thread therefore
    // stops at its next check, even if the shutdown call itself reports an error.
    shutdown_ = true;
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
  }

 private:
  asio::io_context io_;  // used by the writer alone once connected
  tcp::socket socket_;
  const std::chrono::milliseconds sendStallTimeout_;
  std::atomic<bool> shutdown_{false};
};

// The handlers capture `done`, `result` and `resolver` by reference. That is why the timeout path
// below must drain them before this function returns and those locals go away.
bool TcpTransport::Connect(const Endpoint& endpoint, std::chrono::milliseconds timeout) {
  tcp::resolver resolver(io_);
  bool done = false;
  asio::error_code result = asio::error::timed_out;
  auto connectTo = [&](const std::vector<tcp::endpoint>& candidates) {
    asio::async_connect(socket_, candidates, [&](const asio::error_code& ec, const tcp::endpoint&) {
      result = ec;
      done = true;
    });
  };

  asio::error_code literalError;
  // A host that parses as an IP address skips name lookup and connects to that one endpoint.
  const asio::ip::address literal = asio::ip::make_address(endpoint.host, literalError);
  if (!literalError) {
    connectTo({tcp::endpoint(literal, endpoint.port)});
  } else {
    // Name lookup runs on asio's resolver thread; a lookup that outlives the
    // timeout is cancelled, though the system resolver may finish it first.
    resolver.async_resolve(endpoint.host, std::to_string(endpoint.port), tcp::resolver::numeric_service,
                           [&](const asio::error_code& ec, const tcp::resolver::results_type& results) {
                             if (ec || results.empty()) {
                               // A lookup that succeeds with no addresses is reported as
                               // host_not_found, so `result` is never a success code on this path.
                               result = ec ? ec : asio::error::host_not_found;
                               done = true;
                               return;
                             }
                             connectTo(OrderCandidates(results, endpoint.ipv6));
                           });
  }
  // A single run covers the whole chain: the resolve handler starts async_connect, and its handler
  // runs within the same time budget.
  io_.run_for(timeout);
  // On timeout the resolver is cancelled and the socket closed, which aborts a pending connect.
  // Running the context to completion then lets the aborted handlers touch the captured locals
  // while they still exist.
  if (!done) {
    resolver.cancel();
    asio::error_code ignored;
    socket_.close(ignored);
    io_.restart();
    io_.run();  // lets the cancelled handlers finish before they go out of scope
  }
  if (!done || result) return false;

  asio::error_code ec;
  // Non-blocking mode makes write_some and read_some return would_block instead of waiting, which
  // both WriteAll and ReadAvailable rely on.
  socket_.non_blocking(true, ec);
  if (ec) return false;
  platform::ConfigureLinkSocket(static_cast<platform::NativeSocket>(socket_.native_handle()), endpoint.noDelay);
  // run_for has stopped the context once it ran out of work, so it is restarted before the writer
  // uses it again.
  io_.restart();
  return true;
}

bool TcpTransport::WriteAll(wire::ByteView bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (shutdown_) return false;
    asio::error_code ec;
    // write_some may send only part of the data. `written` advances by what went out, and the loop
    // resends the rest.
    written += socket_.write_some(asio::buffer(bytes.data() + written, bytes.size() - written), ec);
    if (!ec) continue;
    if (!WouldBlock(ec)) return false;

    // The send buffer is full: wait, bounded, for the server to read.
    bool writable = false;
    asio::error_code waitError;
    // The handler only records the outcome, and it fires on writability or on cancellation.
    socket_.async_wait(tcp::socket::wait_write, [&](const asio::error_code& e) {
      writable = true;
      waitError = e;
    });
    io_.restart();
    io_.run_for(sendStallTimeout_);
    // If the peer read nothing within sendStallTimeout_, the wait is cancelled and drained before
    // the stack-captured flags go out of scope, and the write fails.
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

Transport::ReadResult TcpTransport::ReadAvailable(std::span<std::uint8_t> buffer, std::size_t* count) {
  *count = 0;
  if (shutdown_) return ReadResult::Ended;
  asio::error_code ec;
  *count = socket_.read_some(asio::buffer(buffer.data(), buffer.size()), ec);
  // A read that returns no error and zero bytes is reported as Nothing, not as the end of the
  // link.
  if (!ec) return *count > 0 ? ReadResult::Data : ReadResult::Nothing;
  // End of stream or reset ends the link; bytes read with it are still handed over.
  return WouldBlock(ec) ? ReadResult::Nothing : ReadResult::Ended;
}

}  // namespace

std::unique_ptr<Transport> OpenTcpTransport(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                            std::chrono::milliseconds sendStallTimeout) {
  // Constructed before connecting, so a failed Connect simply destroys the transport, and its
  // destructor closes the socket.
  auto transport = std::make_unique<TcpTransport>(sendStallTimeout);
  if (!transport->Connect(endpoint, timeout)) return nullptr;
  return transport;
}

}  // namespace simconnect

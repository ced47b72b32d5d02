// A bare SimConnect server for client tests: accepts one client on loopback,
// reads its packets and writes whatever bytes a test wants, well-formed or not.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <asio.hpp>

#include "simconnect/wire_codec.h"

namespace simconnect::testing {

#ifdef __linux__
// The kernel's count of TCP segments a connected socket has received.
unsigned SegmentsReceived(int socket);
#endif

class TestServer {
 public:
  TestServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)), socket_(io_) {}

  // A small receive buffer makes the client's large sends come out in pieces.
  explicit TestServer(int receiveBufferSize) : TestServer() {
    acceptor_.set_option(asio::socket_base::receive_buffer_size(receiveBufferSize));
  }

  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

  // Waits for the client, at most `timeout`.
  bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    bool done = false;
    asio::error_code result;
    acceptor_.async_accept(socket_, [&](const asio::error_code& ec) {
      result = ec;
      done = true;
    });
    return RunUntil(done, timeout) && !result;
  }

  // The next whole client packet; nullopt on timeout, end of stream or a framing error.
  std::optional<wire::Bytes> ReadPacket(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      wire::ByteView packet;
      const auto status = framer_.Next(packet);
      if (status == wire::MessageFramer::Status::Message) return wire::Bytes(packet.begin(), packet.end());
      if (status == wire::MessageFramer::Status::Error) return std::nullopt;

      bool done = false;
      asio::error_code result;
      std::size_t n = 0;
      socket_.async_read_some(asio::buffer(chunk_), [&](const asio::error_code& ec, std::size_t bytes) {
        result = ec;
        n = bytes;
        done = true;
      });
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (!RunUntil(done, std::max(left, std::chrono::milliseconds(0)))) return std::nullopt;
      framer_.Append(wire::ByteView(chunk_, n));
      if (result && n == 0) {
        ended_ = true;
        return std::nullopt;
      }
    }
  }

  // True when the client ends its side within `timeout` (packets before are skipped).
  bool ClientClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    while (ReadPacket(timeout)) {
    }
    return ended_;
  }

  void Write(const wire::Bytes& bytes) { asio::write(socket_, asio::buffer(bytes)); }

#ifdef __linux__
  // TCP segments the client's socket has received so far (the kernel's count).
  unsigned SegmentsIn() { return SegmentsReceived(socket_.native_handle()); }
#endif

  void Close() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  // Runs handlers until `done` or the timeout; a handler left pending is cancelled.
  bool RunUntil(bool& done, std::chrono::milliseconds timeout) {
    io_.restart();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done && io_.run_one_until(deadline) > 0) {
    }
    if (done) return true;
    asio::error_code ignored;
    acceptor_.cancel(ignored);
    socket_.cancel(ignored);
    io_.restart();
    io_.run();
    return false;
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::socket socket_;
  wire::MessageFramer framer_{wire::MessageFramer::Direction::ClientToServer};
  std::uint8_t chunk_[8192];
  bool ended_ = false;
};

}  // namespace simconnect::testing

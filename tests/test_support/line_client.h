// A blocking test client for line protocols over loopback TCP. Every read has
// a deadline, so a missing line fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

namespace test_support {

class LineClient {
 public:
  static constexpr std::chrono::milliseconds kTimeout{5000};

  explicit LineClient(uint16_t port) : socket_(io_) {
    std::error_code ec;
    socket_.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    connected_ = !ec;
  }

  bool Connected() const { return connected_; }

  void Send(const std::string& bytes) {
    std::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
  }

  // The next line without its LF (a CR stays), or nothing at the deadline or
  // at the end of the stream.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = kTimeout) {
    if (!FillUntilLf(timeout)) return std::nullopt;
    std::string line;
    std::istream stream(&buffer_);
    std::getline(stream, line);
    return line;
  }

  // Reads lines up to and including the first one for which done() holds.
  template <class Done>
  std::vector<std::string> ReadUntil(Done done, std::chrono::milliseconds timeout = kTimeout) {
    std::vector<std::string> lines;
    while (auto line = ReadLine(timeout)) {
      lines.push_back(*line);
      if (done(*line)) break;
    }
    return lines;
  }

  // True when the peer closes the connection before the deadline; lines
  // still arriving are skipped.
  bool WaitForClose(std::chrono::milliseconds timeout = kTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (!FillUntilLf(left)) return eof_;
      std::string skipped;
      std::istream stream(&buffer_);
      std::getline(stream, skipped);
    }
  }

 private:
  bool FillUntilLf(std::chrono::milliseconds timeout) {
    bool done = false;
    bool ok = false;
    asio::async_read_until(socket_, buffer_, '\n', [&](const std::error_code& ec, size_t) {
      done = true;
      ok = !ec;
      if (ec == asio::error::eof || ec == asio::error::connection_reset) eof_ = true;
    });
    io_.restart();
    io_.run_for(timeout);
    if (!done) {
      std::error_code ignored;
      socket_.cancel(ignored);
      io_.restart();
      io_.run();
    }
    return ok;
  }

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  asio::streambuf buffer_;
  bool connected_ = false;
  bool eof_ = false;
};

}  // namespace test_support

// A line client for the stand-ins' control channels: sends one command and
// reads its answer up to the final line ("ok"/"error" for the simulator,
// "OK"/"ERR" for the panels).
#pragma once
#include <asio.hpp>

#include <string>
#include <vector>

namespace test_support {

class ControlClient {
 public:
  explicit ControlClient(unsigned short port) : socket_(io_) {
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  // All lines of the answer; the last one is the final line.
  std::vector<std::string> Command(const std::string& line) {
    asio::write(socket_, asio::buffer(line + "\n"));
    std::vector<std::string> lines;
    for (;;) {
      std::size_t n = asio::read_until(socket_, asio::dynamic_buffer(buffer_), '\n');
      std::string text = buffer_.substr(0, n - 1);
      buffer_.erase(0, n);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      lines.push_back(text);
      if (IsFinal(text)) return lines;
    }
  }

  // The final line alone.
  std::string Final(const std::string& line) { return Command(line).back(); }

 private:
  static bool IsFinal(const std::string& text) {
    auto word = text.substr(0, text.find(' '));
    return word == "ok" || word == "error" || word == "OK" || word == "ERR";
  }

  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::string buffer_;
};

}  // namespace test_support

// Test support: the stand-in simulator on its own thread, and blocking clients
// for its two ports (control lines and raw SimConnect packets) with deadlines.
#pragma once

// A standard header first: asio picks its allocator from what libstdc++ has
// announced, and every file must make the same choice.
#include <cstddef>

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simconnect/wire_codec.h"
#include "stand_in_simulator.h"
#include "test_support/control_client.h"

namespace zelsim::testing {

using namespace std::chrono_literals;
namespace wire = simconnect::wire;

class RunningSimulator {
 public:
  explicit RunningSimulator(const std::string& persona = "fsx") {
    StandInOptions options;
    options.port = 0;
    options.controlPort = 0;
    options.persona = *FindPersona(persona);
    simulator_ = std::make_unique<StandInSimulator>(io_, options, [this](const std::string& line) { Log(line); });
    simulator_->Start();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~RunningSimulator() {
    simulator_->RequestStop();
    thread_.join();
  }

  std::uint16_t SimConnectPort() const { return simulator_->SimConnectPort(); }
  std::uint16_t ControlPort() const { return simulator_->ControlPort(); }

  // True once a log line containing `text` was written (within `timeout`).
  bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& line : log_) {
        if (line.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  void Log(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
    changed_.notify_all();
  }

  asio::io_context io_;
  std::unique_ptr<StandInSimulator> simulator_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
};

// A TCP client whose reads wait at most until a deadline.
class Channel {
 public:
  explicit Channel(std::uint16_t port) : socket_(io_) {
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port));
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }

  void Write(const void* data, std::size_t size) { asio::write(socket_, asio::buffer(data, size)); }

  // Some bytes; nullopt on timeout; an empty result when the peer ended the link.
  std::optional<std::vector<std::uint8_t>> ReadSome(std::chrono::steady_clock::time_point deadline) {
    bool done = false;
    asio::error_code result;
    std::size_t n = 0;
    socket_.async_read_some(asio::buffer(chunk_), [&](const asio::error_code& ec, std::size_t bytes) {
      result = ec;
      n = bytes;
      done = true;
    });
    io_.restart();
    while (!done && io_.run_one_until(deadline) > 0) {
    }
    if (!done) {
      socket_.cancel();
      io_.restart();
      io_.run();
      return std::nullopt;
    }
    if (result) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(n));
  }

  // True when the peer ends the link within the timeout; what arrives before is skipped.
  bool WaitClosed(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto bytes = ReadSome(deadline);
      if (!bytes) return false;
      if (bytes->empty()) return true;
    }
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  std::array<std::uint8_t, 65536> chunk_{};
};

// The control channel.
using test_support::ControlClient;

// A SimConnect client made of codec-built packets.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : channel_(port) {}

  // Sends a packet with `protocol` in its header; returns its packet id.
  std::uint32_t Send(const wire::ClientPacket& packet, std::uint32_t protocol = wire::kProtocolVersion) {
    const std::uint32_t id = nextId_++;
    SendBytes(wire::EncodePacket(packet, id, protocol));
    return id;
  }
  void SendBytes(const wire::Bytes& bytes) { channel_.Write(bytes.data(), bytes.size()); }
  std::uint32_t NextId() { return nextId_++; }

  // Opens and waits for RECV_OPEN.
  bool Open(const std::string& name = "Raw client") {
    Send(wire::OpenPacket{name});
    return Next<wire::OpenMessage>().has_value();
  }

  // The next server message; nullopt on timeout or end of the link.
  std::optional<wire::ServerMessage> Next(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      wire::ByteView message;
      const auto status = framer_.Next(message);
      if (status == wire::MessageFramer::Status::Message) return wire::DecodeMessage(message);
      if (status == wire::MessageFramer::Status::Error) return std::nullopt;
      const auto bytes = channel_.ReadSome(deadline);
      if (!bytes || bytes->empty()) return std::nullopt;
      framer_.Append(*bytes);
    }
  }

  // The next message of kind T (others are skipped) that satisfies `accept`.
  template <typename T, typename Accept>
  std::optional<T> Next(Accept accept, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto message = Next(left);
      if (!message) return std::nullopt;
      if (auto* m = std::get_if<T>(&*message); m && accept(*m)) return *m;
    }
    return std::nullopt;
  }
  template <typename T>
  std::optional<T> Next(std::chrono::milliseconds timeout = 5s) {
    return Next<T>([](const T&) { return true; }, timeout);
  }

  bool WaitClosed(std::chrono::milliseconds timeout = 5s) { return channel_.WaitClosed(timeout); }

 private:
  Channel channel_;
  wire::MessageFramer framer_{wire::MessageFramer::Direction::ServerToClient};
  std::uint32_t nextId_ = 1;
};

}  // namespace zelsim::testing

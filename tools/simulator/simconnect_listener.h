// The SimConnect side of the network: accepts clients on a TCP port, cuts
// their byte streams into packets for the core, and writes the core's messages.
#pragma once

// A standard header first: asio picks its allocator from what libstdc++ has
// announced, and every file must make the same choice.
#include <cstddef>

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "simulator_core.h"

namespace zelsim {

class SimConnectListener : public ClientLink {
 public:
  // Messages queued for a client that does not read them are bounded; past
  // this the client is dropped.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{8} * 1024 * 1024;

  using Logger = std::function<void(const std::string&)>;

  // Binds and listens at once (throws std::system_error when it cannot).
  // `onActivity` runs after each batch of packets has been handled.
  SimConnectListener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, Logger log,
                     std::function<void()> onActivity);
  ~SimConnectListener() override;

  void Start(SimulatorCore& core);  // begins accepting
  void Stop();                      // closes the acceptor and every client
  std::uint16_t Port() const { return port_; }

  void Send(ClientId client, simconnect::wire::Bytes message) override;
  void Close(ClientId client, bool abrupt) override;

 private:
  class Session;
  void Accept();

  asio::io_context& io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  Logger log_;
  std::function<void()> onActivity_;
  SimulatorCore* core_ = nullptr;
  std::map<ClientId, std::shared_ptr<Session>> sessions_;
};

}  // namespace zelsim

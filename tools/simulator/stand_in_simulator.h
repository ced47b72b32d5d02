// The stand-in simulator put together: the SimConnect listener, the core, the
// visual frame timer and the control channel (TCP port and, optionally,
// standard input), all on one io_context thread.
#pragma once

// A standard header first: asio picks its allocator from what libstdc++ has
// announced, and every file must make the same choice.
#include <cstddef>

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "control_commands.h"
#include "simconnect_listener.h"
#include "simulator_core.h"

namespace zelsim {

struct StandInOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 500;  // the client library's default
  std::uint16_t controlPort = 0;
  bool readStdin = false;
  Persona persona = *FindPersona("fsx");
};

class StandInSimulator {
 public:
  using Logger = std::function<void(const std::string&)>;

  // Binds both ports (0 = any free one); throws std::system_error when it cannot.
  StandInSimulator(asio::io_context& io, const StandInOptions& options, Logger log);
  ~StandInSimulator();
  StandInSimulator(const StandInSimulator&) = delete;
  StandInSimulator& operator=(const StandInSimulator&) = delete;

  std::uint16_t SimConnectPort() const { return simconnect_.Port(); }
  std::uint16_t ControlPort() const { return controlPort_; }

  // Starts accepting, the frames and standard input. Call before io.run().
  void Start();
  // Closes everything, so that io.run() returns. On the io thread.
  void Stop();
  // Stop from any thread.
  void RequestStop();
  // Runs when the exit command arrives (default: Stop).
  void OnExitCommand(std::function<void()> handler) { onExit_ = std::move(handler); }

 private:
  class TcpControl;
  class StdinControl;

  void AcceptControl();
  void NextFrame();
  void ScheduleEvaluation();
  void EvaluateWaits();
  void Exit();
  void ControlDrained();

  asio::io_context& io_;
  Logger log_;
  bool readStdin_;
  SimConnectListener simconnect_;
  SimulatorCore core_;
  ControlCommands commands_;
  asio::ip::tcp::acceptor controlAcceptor_;
  std::uint16_t controlPort_ = 0;
  std::set<std::shared_ptr<TcpControl>> controls_;
  std::shared_ptr<StdinControl> stdin_;
  asio::steady_timer frameTimer_;
  asio::steady_timer stopTimer_;
  asio::steady_timer::time_point nextFrame_;
  bool evaluationPosted_ = false;
  bool stopped_ = false;
  std::size_t draining_ = 0;
  std::function<void()> onExit_;
};

// Resolves a listening address ("127.0.0.1", "::1", "localhost", "0.0.0.0").
asio::ip::tcp::endpoint ListenEndpoint(asio::io_context& io, const std::string& address, std::uint16_t port);

}  // namespace zelsim

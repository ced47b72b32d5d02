#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "control_interpreter.h"
#include "layout.h"
#include "line_connection.h"
#include "virtual_controller.h"
#include "web/page_server.h"

namespace panels {

struct ServerOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 10346;                  // 0: any free port
  std::optional<uint16_t> controlPort;    // no value: no control port
  bool stdinControl = false;              // commands on standard input, answers on standard output
  bool verbose = false;                   // log every line received and sent
  std::optional<uint16_t> httpPort;       // no value: no page; 0: any free port
  std::string httpAddress = "127.0.0.1";  // where the page listens
  bool httpControl = false;               // the page may click switches and turn knobs
  Layout layout = DefaultLayout();
};

using LogSink = std::function<void(const std::string&)>;

// The stand-in controller: a TCP server for one client at a time (a new
// client replaces the old one) plus the control channel. All of it runs on
// the one thread that runs the io_context. The optional web page runs on
// threads of its own and only sees snapshots of the panels published here.
class PanelServer : private ControllerLink {
 public:
  PanelServer(asio::io_context& io, ServerOptions options, LogSink log);
  ~PanelServer() override;  // NOLINT(bugprone-exception-escape): see the definition
  PanelServer(const PanelServer&) = delete;
  PanelServer& operator=(const PanelServer&) = delete;

  // Binds the ports and starts accepting; call before running the io_context.
  bool Listen(std::string& error);
  uint16_t ControllerPort() const { return controllerPort_; }
  std::optional<uint16_t> ControlPort() const { return controlPort_; }
  std::optional<uint16_t> HttpPort() const { return httpPort_; }

  // Closes every connection and acceptor, so that the io_context runs out
  // of work, and stops the page (its threads are joined by the destructor).
  // Call on the io_context's thread; safe to call twice.
  void Shutdown();

  // Called when the control channel asks to quit (default: Shutdown).
  void SetQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

 private:
  // ControllerLink
  bool ClientConnected() const override;
  std::string ClientAddress() const override;
  void SendToClient(const std::vector<std::string>& lines) override;
  void DisconnectClient() override;
  void AnnounceToClient() override;
  void RequestShutdown() override;

  // Wakes the control channel's waits and shows the change on the page.
  void PanelsChanged();
  void PublishPanels();
  bool StartPage(std::string& error);
  void RunPageInput(std::string command, web::CommandGate::Answer answer);

  void AcceptClient();
  void AcceptControl();
  void RetryAccept(asio::steady_timer& timer, void (PanelServer::*accept)());
  void StartClient(asio::ip::tcp::socket socket);
  void OnClientLine(std::string_view line, const LineArrival& arrival);
  void StartControlSession(const std::shared_ptr<TcpLineConnection>& session);
  void StartStdinSession();
  template <class Connection>
  void ExecuteControlLine(const std::shared_ptr<Connection>& session, std::string_view line);
  bool OpenAcceptor(asio::ip::tcp::acceptor& acceptor, const asio::ip::address& address, uint16_t port, uint16_t& bound,
                    std::string& error);

  asio::io_context& io_;
  ServerOptions options_;
  LogSink log_;
  VirtualController controller_;
  ControlInterpreter interpreter_;
  asio::ip::tcp::acceptor clientAcceptor_;
  asio::ip::tcp::acceptor controlAcceptor_;
  asio::steady_timer clientRetry_;
  asio::steady_timer controlRetry_;
  uint16_t controllerPort_ = 0;
  std::optional<uint16_t> controlPort_;
  std::optional<uint16_t> httpPort_;
  std::shared_ptr<TcpLineConnection> client_;
  std::string clientAddress_;
  std::set<std::shared_ptr<TcpLineConnection>> controlSessions_;
  std::shared_ptr<StdioLineConnection> stdinSession_;
  std::function<void()> quitHandler_;
  bool shutDown_ = false;
  std::unique_ptr<web::PageServer> page_;  // last: its threads end before the rest goes
};

}  // namespace panels

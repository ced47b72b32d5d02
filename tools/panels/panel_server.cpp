#include "panel_server.h"

#include <chrono>
#include <iostream>

#include <asio/post.hpp>

#include "receive_stamp.h"
#include "web/panel_snapshot.h"

namespace panels {

namespace {

constexpr size_t kMaxClientLine = 1024;
constexpr size_t kMaxControlLine = 4096;
// The queue limit passed to every connection, for both client and control sessions.
constexpr size_t kMaxQueuedBytes = size_t{1024} * 1024;
// Counts TCP control sessions only; a connection beyond this is accepted and then closed at once,
// and standard input is not counted.
constexpr size_t kMaxControlSessions = 16;
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(200);

// Removes one trailing CR, so a CRLF line from a peer is handled and logged the same as an LF
// line.
std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// options_ is declared before controller_, so the layout has already been moved in when the
// controller is built from it.
PanelServer::PanelServer(asio::io_context& io, ServerOptions options, LogSink log)
    : io_(io),
      options_(std::move(options)),
      log_(std::move(log)),
      controller_(options_.layout),
      interpreter_(io.get_executor(), controller_, *this),
      clientAcceptor_(io),
      controlAcceptor_(io),
      clientRetry_(io),
      controlRetry_(io) {
  // An empty sink is replaced with one that does nothing, so no call to log_ needs a check.
  if (!log_) log_ = [](const std::string&) {};
}

// A timer whose cancel throws leaves the process in no state to go on.
PanelServer::~PanelServer() { Shutdown(); }  // NOLINT(bugprone-exception-escape)

// Each step runs only while ec is clear, so the first failure skips the rest. The acceptor is then
// closed so that nothing is left half open. reuse_address lets a restart bind while old
// connections to the port are still closing.
bool PanelServer::OpenAcceptor(asio::ip::tcp::acceptor& acceptor, const asio::ip::address& address, uint16_t port,
                               uint16_t& bound, std::string& error) {
  std::error_code ec;
  const asio::ip::tcp::endpoint endpoint(address, port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // Reports the port that was actually bound, which is the kernel's choice when port is 0.
  if (!ec) bound = acceptor.local_endpoint(ec).port();
  // The kernel turns receive stamping on a moment after it is first asked
  // for: asked here, it is on before any client sends.
  if (!ec) EnableReceiveStamps(acceptor.native_handle());
  if (ec) {
    // The message gives the requested port, which is 0 when any free port was asked for.
    error = "cannot listen on " + address.to_string() + " port " + std::to_string(port) + ": " + ec.message();
    std::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

// The controller port is bound first. A later failure closes what was already opened, so a failed
// Listen leaves no port open. Accepting starts only after every bind has succeeded, and it runs
// once the io_context runs.
bool PanelServer::Listen(std::string& error) {
  std::error_code ec;
  const auto address = asio::ip::make_address(options_.address, ec);
  if (ec) {
    error = "not an IP address: " + options_.address;
    return false;
  }
  if (!OpenAcceptor(clientAcceptor_, address, options_.port, controllerPort_, error)) return false;
  if (options_.controlPort) {
    uint16_t bound = 0;
    if (!OpenAcceptor(controlAcceptor_, address, *options_.controlPort, bound, error)) {
      clientAcceptor_.close(ec);
      return false;
    }
    controlPort_ = bound;
  }
  if (options_.httpPort && !StartPage(error)) {
    clientAcceptor_.close(ec);
    controlAcceptor_.close(ec);
    return false;
  }
  if (controlPort_) AcceptControl();
  AcceptClient();
  if (options_.stdinControl) StartStdinSession();
  return true;
}

// page_ stays null when the address is bad or Start fails, so later calls to PublishPanels do
// nothing.
bool PanelServer::StartPage(std::string& error) {
  std::error_code ec;
  const auto address = asio::ip::make_address(options_.httpAddress, ec);
  if (ec) {
    error = "not an IP address: " + options_.httpAddress;
    return false;
  }
  // The port may be 0; Port() gives the real one once the page has started.
  web::PageServerOptions pageOptions{address.to_string(), *options_.httpPort, options_.httpControl};
  page_ = std::make_unique<web::PageServer>(pageOptions, [this](std::string command, web::CommandGate::Answer answer) {
    RunPageInput(std::move(command), std::move(answer));
  });
  PublishPanels();  // the first snapshot, before any page can ask
  if (!page_->Start(error)) {
    page_.reset();
    return false;
  }
  httpPort_ = page_->Port();
  return true;
}

// Called on a page server thread; the command runs on the event loop.
void PanelServer::RunPageInput(std::string command, web::CommandGate::Answer answer) {
  // The command and its answer are moved into the task. The interpreter then owns the answer and
  // may call it later, for example when a wait ends.
  asio::post(io_, [this, command = std::move(command), answer = std::move(answer)]() mutable {
    if (shutDown_) return;  // the page is stopped and no longer waits
    interpreter_.Execute(command, std::move(answer));
    PublishPanels();
  });
}

void PanelServer::PanelsChanged() {
  interpreter_.StateChanged();
  PublishPanels();
}

void PanelServer::PublishPanels() {
  // Without a client the snapshot gets an empty address (see ClientAddress).
  if (page_) page_->Publish(web::PanelSnapshotJson(controller_, {ClientAddress(), options_.httpControl}));
}

void PanelServer::AcceptClient() {
  clientAcceptor_.async_accept([this](const std::error_code& ec, asio::ip::tcp::socket socket) {
    // operation_aborted comes from closing the acceptor in Shutdown. Other errors go to the retry
    // timer instead of accepting again at once.
    if (shutDown_ || ec == asio::error::operation_aborted) return;
    if (ec) {
      log_("accepting a client failed: " + ec.message());
      return RetryAccept(clientRetry_, &PanelServer::AcceptClient);
    }
    StartClient(std::move(socket));
    AcceptClient();
  });
}

void PanelServer::AcceptControl() {
  controlAcceptor_.async_accept([this](const std::error_code& ec, asio::ip::tcp::socket socket) {
    if (shutDown_ || ec == asio::error::operation_aborted) return;
    if (ec) {
      log_("accepting a control connection failed: " + ec.message());
      return RetryAccept(controlRetry_, &PanelServer::AcceptControl);
    }
    // The connection is wrapped before the count is checked, so a refused socket is closed through
    // the same wrapper.
    auto session = std::make_shared<TcpLineConnection>(std::move(socket), kMaxControlLine, kMaxQueuedBytes);
    if (controlSessions_.size() >= kMaxControlSessions) {
      log_("refusing a control connection: too many open");
      session->Close();
    } else {
      StartControlSession(session);
    }
    AcceptControl();
  });
}

// Errors such as running out of descriptors would repeat at once; try again
// a little later instead of spinning.
void PanelServer::RetryAccept(asio::steady_timer& timer, void (PanelServer::*accept)()) {
  timer.expires_after(kAcceptRetryDelay);
  timer.async_wait([this, accept](const std::error_code& ec) {
    // A timer cancelled by Shutdown reports an error and does not accept again.
    if (!ec && !shutDown_) (this->*accept)();
  });
}

// A new client always takes over, and the old one is closed.
void PanelServer::StartClient(asio::ip::tcp::socket socket) {
  auto connection = std::make_shared<TcpLineConnection>(std::move(socket), kMaxClientLine, kMaxQueuedBytes);
  const auto peer = connection->PeerAddress();
  if (client_) {
    log_("client " + client_->PeerAddress() + " replaced by " + peer);
    client_->Close();
  } else {
    log_("client " + peer + " connected");
  }
  client_ = connection;
  clientAddress_ = peer;
  // The close handler compares against this pointer, so a replaced connection that closes late
  // does not reset its successor. After DisconnectClient the handler finds client_ null and does
  // nothing.
  TcpLineConnection* raw = connection.get();
  connection->Start(TcpLineConnection::Handlers{
      [this](std::string_view line, const LineArrival& arrival) { OnClientLine(line, arrival); },
      [this] {
        controller_.HandleOverlongLine();
        log_("refused a client line longer than " + std::to_string(kMaxClientLine) + " bytes");
        PanelsChanged();
      },
      [this, raw] {
        if (client_.get() != raw) return;
        log_("client " + clientAddress_ + " disconnected");
        client_.reset();
        PanelsChanged();
      },
  });
  // The announcement goes out before the snapshot, and the snapshot already shows the new client's
  // address.
  AnnounceToClient();
  PanelsChanged();
}

void PanelServer::OnClientLine(std::string_view line, const LineArrival& arrival) {
  const ClientLineResult result = controller_.HandleClientLine(line, arrival);
  if (options_.verbose) log_("<- " + EscapeForLog(WithoutCr(line)));
  if (!result.accepted) log_("refused \"" + EscapeForLog(WithoutCr(line)) + "\": " + result.reason);
  // Replies are sent only when there are any; SendToClient does nothing once the client is gone.
  if (!result.replies.empty()) SendToClient(result.replies);
  PanelsChanged();
}

void PanelServer::StartControlSession(const std::shared_ptr<TcpLineConnection>& session) {
  controlSessions_.insert(session);
  // The session set owns each session. The handlers hold weak pointers, because a shared pointer
  // stored inside the session's own handlers would keep it alive for ever.
  std::weak_ptr<TcpLineConnection> weak = session;
  session->Start(TcpLineConnection::Handlers{
      [this, weak](std::string_view line, const LineArrival&) {
        if (auto s = weak.lock()) ExecuteControlLine(s, line);
      },
      [weak] {
        if (auto s = weak.lock()) s->Send({"error line too long"}, "\n");
      },
      [this, weak] {
        // Removing the session from the set drops the server's ownership, so the session can be
        // freed.
        if (auto s = weak.lock()) controlSessions_.erase(s);
      },
  });
}

void PanelServer::StartStdinSession() {
  asio::posix::stream_descriptor input(io_);
  std::error_code ec;
  input.assign(0, ec);
  if (ec) {
    log_("standard input cannot be read as a control channel: " + ec.message());
    return;
  }
  // Answers are written to standard output and flushed after each write, so a reader sees each
  // answer at once.
  stdinSession_ = std::make_shared<StdioLineConnection>(std::move(input), kMaxControlLine, kMaxQueuedBytes,
                                                        [](std::string_view text) { std::cout << text << std::flush; });
  std::weak_ptr<StdioLineConnection> weak = stdinSession_;
  stdinSession_->Start(StdioLineConnection::Handlers{
      [this, weak](std::string_view line, const LineArrival&) {
        if (auto s = weak.lock()) ExecuteControlLine(s, line);
      },
      [weak] {
        if (auto s = weak.lock()) s->Send({"error line too long"}, "\n");
      },
      [this] {
        // end of input: the program goes on until a signal or "quit"
        stdinSession_.reset();
      },
  });
}

template <class Connection>
void PanelServer::ExecuteControlLine(const std::shared_ptr<Connection>& session, std::string_view line) {
  // The session is resumed only from the answer callback. A command that waits therefore holds
  // back that session's later lines, but not other sessions' lines.
  session->Pause();  // one command at a time, so answers keep their order
  std::weak_ptr<Connection> weak = session;
  interpreter_.Execute(WithoutCr(line), [weak](std::vector<std::string> lines) {
    auto s = weak.lock();
    // The session may have closed while its command waited; it is then neither answered nor
    // resumed.
    if (!s || !s->IsOpen()) return;
    s->Send(lines, "\n");
    s->Resume();
  });
  // Published at once, even when the answer is still pending.
  PublishPanels();  // switches, plugged boards
}

bool PanelServer::ClientConnected() const { return client_ != nullptr; }

// clientAddress_ keeps the last peer after it leaves, so the address is checked against client_.
std::string PanelServer::ClientAddress() const { return client_ ? clientAddress_ : std::string(); }

void PanelServer::SendToClient(const std::vector<std::string>& lines) {
  if (!client_) return;
  if (options_.verbose)
    for (const auto& line : lines) log_("-> " + EscapeForLog(line));
  // Lines to the client end in CRLF, while control answers end in "\n".
  client_->Send(lines, "\r\n");
}

void PanelServer::DisconnectClient() {
  if (!client_) return;
  log_("client " + clientAddress_ + " disconnected by the control channel");
  client_->Close();
  client_.reset();
  PanelsChanged();
}

void PanelServer::AnnounceToClient() {
  // CLIENT carries the address without the port
  const auto colon = clientAddress_.rfind(':');
  SendToClient(controller_.AnnounceLines(clientAddress_.substr(0, colon)));
}

void PanelServer::RequestShutdown() {
  // after the answer to "quit" has been queued
  asio::post(io_, [this] {
    // The handler from SetQuitHandler can do more than Shutdown, such as cancelling the signal
    // wait.
    if (quitHandler_)
      quitHandler_();
    else
      Shutdown();
  });
}

void PanelServer::Shutdown() {
  if (shutDown_) return;
  // Set first, so that every callback the closes below trigger sees it and returns early. A second
  // call returns above.
  shutDown_ = true;
  std::error_code ec;
  clientAcceptor_.close(ec);
  controlAcceptor_.close(ec);
  clientRetry_.cancel();
  controlRetry_.cancel();
  interpreter_.CancelWaits();
  if (client_) client_->Close();
  client_.reset();
  for (const auto& session : controlSessions_) session->Close();
  controlSessions_.clear();
  if (stdinSession_) stdinSession_->Close();
  stdinSession_.reset();
  // The page is stopped last; its threads are joined only when page_ is destroyed.
  if (page_) page_->Stop();
}

}  // namespace panels

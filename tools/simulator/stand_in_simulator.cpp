#include "stand_in_simulator.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <deque>

#include "control_session.h"

namespace zelsim {
namespace {

constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / kFramesPerSecond);
constexpr std::size_t kMaxControlOutput = std::size_t{4} * 1024 * 1024;

}  // namespace

// A control channel client on the TCP port.
class StandInSimulator::TcpControl : public ControlSession, public std::enable_shared_from_this<TcpControl> {
 public:
  TcpControl(StandInSimulator& owner, asio::ip::tcp::socket socket)
      : ControlSession(owner.commands_, [&owner] { owner.Exit(); }), owner_(owner), socket_(std::move(socket)) {}

  void Start() { Read(); }

  // Answers already queued (the one to "exit", say) are still written.
  // True when answers are still being written.
  bool Close() {
    closing_ = true;
    asio::error_code ignored;
    if (out_.empty()) {
      socket_.close(ignored);
      return false;
    }
    socket_.shutdown(asio::ip::tcp::socket::shutdown_receive, ignored);  // ends the pending read
    return true;
  }

  void Abort() {
    asio::error_code ignored;
    socket_.close(ignored);
  }

 protected:
  void WriteLine(const std::string& line) override {
    if (!socket_.is_open() || closing_) return;
    queuedBytes_ += line.size() + 1;
    if (queuedBytes_ > kMaxControlOutput) return End();  // the peer does not read its answers
    out_.push_back(line + "\n");
    if (out_.size() == 1) WriteFront();
  }

 private:
  void Read() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(buffer_), [this, self](const asio::error_code& ec, std::size_t n) {
      if (closing_) return;
      if (ec) return End();
      Feed(std::string_view(buffer_.data(), n));
      owner_.ScheduleEvaluation();
      if (socket_.is_open() && !closing_) Read();
    });
  }

  void WriteFront() {
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(out_.front()), [this, self](const asio::error_code& ec, std::size_t) {
      if (ec || !socket_.is_open()) {
        const bool draining = closing_;
        out_.clear();
        End();
        if (draining) owner_.ControlDrained();
        return;
      }
      queuedBytes_ -= out_.front().size();
      out_.pop_front();
      if (!out_.empty()) {
        WriteFront();
      } else if (closing_) {
        Close();
        owner_.ControlDrained();
      }
    });
  }

  // The peer went away or misbehaves. A write in flight keeps its buffer until it fails.
  void End() {
    if (ended_) return;
    ended_ = true;
    asio::error_code ignored;
    socket_.close(ignored);
    owner_.controls_.erase(shared_from_this());
  }

  StandInSimulator& owner_;
  asio::ip::tcp::socket socket_;
  std::array<char, 4096> buffer_{};
  std::deque<std::string> out_;
  std::size_t queuedBytes_ = 0;
  bool closing_ = false;
  bool ended_ = false;
};

// The control channel on standard input, answering on standard output.
class StandInSimulator::StdinControl : public ControlSession, public std::enable_shared_from_this<StdinControl> {
 public:
  explicit StdinControl(StandInSimulator& owner)
      : ControlSession(owner.commands_, [&owner] { owner.Exit(); }), owner_(owner), input_(owner.io_) {}

  void Start() {
    asio::error_code ec;
    input_.assign(STDIN_FILENO, ec);
    if (ec) {
      // Files and /dev/null cannot be watched for readiness, but never block either.
      ReadPlainFile();
      return;
    }
    Read();
  }

  void Close() {
    asio::error_code ignored;
    if (input_.is_open()) {
      input_.cancel(ignored);
      input_.release();  // standard input stays open for the process
    }
    closed_ = true;
  }

 protected:
  void WriteLine(const std::string& line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  void Read() {
    auto self = shared_from_this();
    input_.async_read_some(asio::buffer(buffer_), [this, self](const asio::error_code& ec, std::size_t n) {
      if (closed_) return;
      if (ec) {
        // End of input (or a terminal we may not read in the background): the
        // simulator goes on without it.
        Close();
        return;
      }
      Feed(std::string_view(buffer_.data(), n));
      owner_.ScheduleEvaluation();
      Read();
    });
  }

  void ReadPlainFile() {
    if (closed_) return;
    const ssize_t n = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
    if (n <= 0) return;
    Feed(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
    owner_.ScheduleEvaluation();
    asio::post(owner_.io_, [self = shared_from_this()] { self->ReadPlainFile(); });
  }

  StandInSimulator& owner_;
  asio::posix::stream_descriptor input_;
  std::array<char, 4096> buffer_{};
  bool closed_ = false;
};

asio::ip::tcp::endpoint ListenEndpoint(asio::io_context& io, const std::string& address, std::uint16_t port) {
  asio::error_code ec;
  const auto literal = asio::ip::make_address(address, ec);
  if (!ec) return {literal, port};
  asio::ip::tcp::resolver resolver(io);
  const auto results = resolver.resolve(address, std::to_string(port), asio::ip::tcp::resolver::passive);
  return results.begin()->endpoint();
}

StandInSimulator::StandInSimulator(asio::io_context& io, const StandInOptions& options, Logger log)
    : io_(io),
      log_(std::move(log)),
      readStdin_(options.readStdin),
      simconnect_(io, ListenEndpoint(io, options.address, options.port), log_, [this] { ScheduleEvaluation(); }),
      core_(simconnect_, log_, options.persona),
      commands_(core_),
      controlAcceptor_(io),
      frameTimer_(io),
      stopTimer_(io) {
  const auto endpoint = ListenEndpoint(io, options.address, options.controlPort);
  controlAcceptor_.open(endpoint.protocol());
  controlAcceptor_.set_option(asio::socket_base::reuse_address(true));
  controlAcceptor_.bind(endpoint);
  controlAcceptor_.listen();
  controlPort_ = controlAcceptor_.local_endpoint().port();
  onExit_ = [this] { Stop(); };
}

StandInSimulator::~StandInSimulator() = default;

void StandInSimulator::Start() {
  simconnect_.Start(core_);
  AcceptControl();
  if (readStdin_) {
    stdin_ = std::make_shared<StdinControl>(*this);
    stdin_->Start();
  }
  nextFrame_ = asio::steady_timer::clock_type::now() + kFramePeriod;
  NextFrame();
}

void StandInSimulator::Stop() {
  if (stopped_) return;
  stopped_ = true;
  log_("stopping");
  frameTimer_.cancel();
  simconnect_.Stop();
  asio::error_code ignored;
  controlAcceptor_.close(ignored);
  auto controls = std::move(controls_);
  controls_.clear();
  for (const auto& control : controls) draining_ += control->Close() ? 1 : 0;
  if (stdin_) stdin_->Close();
  if (draining_ == 0) return;
  // A control peer that does not take its last answers must not hold the exit up.
  stopTimer_.expires_after(std::chrono::seconds(1));
  stopTimer_.async_wait([controls](const asio::error_code& ec) {
    if (ec) return;
    for (const auto& control : controls) control->Abort();
  });
}

void StandInSimulator::ControlDrained() {
  if (stopped_ && draining_ > 0 && --draining_ == 0) stopTimer_.cancel();
}

void StandInSimulator::RequestStop() {
  asio::post(io_, [this] { Stop(); });
}

void StandInSimulator::Exit() {
  // After the answer to the exit command has been queued.
  asio::post(io_, [this] {
    if (onExit_) onExit_();
  });
}

void StandInSimulator::AcceptControl() {
  controlAcceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || stopped_) return;
    if (!ec) {
      auto control = std::make_shared<TcpControl>(*this, std::move(socket));
      controls_.insert(control);
      control->Start();
    }
    AcceptControl();
  });
}

void StandInSimulator::NextFrame() {
  frameTimer_.expires_at(nextFrame_);
  frameTimer_.async_wait([this](const asio::error_code& ec) {
    if (ec || stopped_) return;
    core_.OnFrame();
    EvaluateWaits();
    nextFrame_ += kFramePeriod;
    // After a long stall (a suspended process), frames restart from now
    // instead of catching up in a burst.
    const auto now = asio::steady_timer::clock_type::now();
    if (nextFrame_ < now - 10 * kFramePeriod) nextFrame_ = now + kFramePeriod;
    NextFrame();
  });
}

void StandInSimulator::ScheduleEvaluation() {
  if (evaluationPosted_ || stopped_) return;
  evaluationPosted_ = true;
  asio::post(io_, [this] {
    evaluationPosted_ = false;
    EvaluateWaits();
  });
}

void StandInSimulator::EvaluateWaits() {
  if (stopped_) return;
  // A copy: an answer may end a session or the whole simulator.
  const auto controls = controls_;
  for (const auto& control : controls) control->Evaluate();
  if (stdin_) stdin_->Evaluate();
}

}  // namespace zelsim

#include "controller/ZelnoraConnectionTest.h"

#include <condition_variable>
#include <mutex>

#include "controller/ZelnoraSocket.h"
#include "platform/socket_errors.h"
#include "platform/worker_thread.h"

namespace {

constexpr int kAnnouncedState = 4;
constexpr int kFirstConnector = 1;
constexpr int kLastConnector = 8;

// What the test's socket has seen so far.
struct Findings {
  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  bool stopped = false;       // the caller asked the test to stop
  bool attemptEnded = false;  // connected, or the attempt failed
  int connectError = 0;
  bool announced = false;
  bool closed = false;
  std::vector<ZelnoraAnnouncedBoard> boards;
};

// The link's own socket, so the announcement is read exactly as the program
// reads it, but without a window to notify: it reports to the findings.
class CTestSocket : public CZelnoraSocket {
 public:
  explicit CTestSocket(Findings& findings) : CZelnoraSocket(nullptr), findings_(findings) {}

 protected:
  void OnConnect(int errorCode) override {
    std::lock_guard<std::mutex> guard(findings_.lock);
    findings_.attemptEnded = true;
    findings_.connectError = errorCode;
    findings_.changed.notify_all();
  }

  void OnReceive(int errorCode) override {
    CZelnoraSocket::OnReceive(errorCode);
    std::vector<ZelnoraAnnouncedBoard> boards;
    for (int connector = kFirstConnector; connector <= kLastConnector; ++connector) {
      if (std::shared_ptr<CZelnoraBoard> board = GetBoard(connector))
        boards.push_back({connector, board->GetBoardType(), board->GetBoardName()});
    }
    const bool announced = GetState() == kAnnouncedState;
    std::lock_guard<std::mutex> guard(findings_.lock);
    if (findings_.announced) return;  // what came after the announcement is not asked for
    findings_.boards = std::move(boards);
    findings_.announced = announced;
    if (announced) findings_.changed.notify_all();
  }

  void OnClose(int /*errorCode*/) override {
    std::lock_guard<std::mutex> guard(findings_.lock);
    findings_.closed = true;
    findings_.changed.notify_all();
  }

 private:
  Findings& findings_;
};

}  // namespace

// Owns the test's socket on a thread of its own, as the link's socket thread
// does: the socket is made, connected, closed and destroyed there.
class CZelnoraConnectionTest::CTestThread : public platform::WorkerThread {
 public:
  CTestThread(std::string host, int port) : host_(std::move(host)), port_(port) {}
  // Owned also by the stop request's waker, which may run late.
  const std::shared_ptr<Findings> findings = std::make_shared<Findings>();
  ~CTestThread() override {
    PostQuit();
    Wait();
  }
  CTestThread(const CTestThread&) = delete;
  CTestThread& operator=(const CTestThread&) = delete;

 protected:
  bool InitInstance() override {
    socket_ = std::make_unique<CTestSocket>(*findings);
    int error = 0;
    if (!socket_->Create()) {
      error = platform::AsyncSocket::GetLastError();
    } else if (!socket_->Connect(host_, static_cast<unsigned>(port_))) {
      error = platform::AsyncSocket::GetLastError();
      if (error == platform::kWSAEWOULDBLOCK) return true;  // OnConnect tells
    }
    std::lock_guard<std::mutex> guard(findings->lock);
    findings->attemptEnded = true;
    findings->connectError = error == 0 ? platform::kWSASYSCALLFAILURE : error;
    findings->changed.notify_all();
    return true;
  }

  int ExitInstance() override {
    if (socket_) socket_->Close();
    socket_.reset();
    return platform::WorkerThread::ExitInstance();
  }

 private:
  const std::string host_;
  const int port_;
  std::unique_ptr<CTestSocket> socket_;  // this thread only
};

CZelnoraConnectionTest::CZelnoraConnectionTest() = default;

CZelnoraConnectionTest::~CZelnoraConnectionTest() = default;

ZelnoraTestResult CZelnoraConnectionTest::Run(const std::string& host, int port,
                                              const std::shared_ptr<platform::QuitSignal>& stop,
                                              std::chrono::milliseconds limit) {
  ZelnoraTestResult result;
  if (host.empty()) {
    result.outcome = ZelnoraTestResult::Outcome::kNoHost;
    return result;
  }
  if (port < 1 || port > 65535) {
    result.outcome = ZelnoraTestResult::Outcome::kInvalidPort;
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  thread_ = std::make_unique<CTestThread>(host, port);
  if (!thread_->CreateThread()) {
    result.outcome = ZelnoraTestResult::Outcome::kFailed;
    result.error = platform::kWSASYSCALLFAILURE;
    return result;
  }
  const std::shared_ptr<Findings> shared = thread_->findings;
  platform::QuitSignal::Subscription stopping = platform::QuitSignal::Subscribe(stop, [shared] {
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->stopped = true;
    shared->changed.notify_all();
  });
  Findings& findings = *shared;
  std::unique_lock<std::mutex> guard(findings.lock);
  if (stop && stop->IsRequested()) findings.stopped = true;
  findings.changed.wait_until(guard, deadline, [&] {
    return (findings.attemptEnded && findings.connectError != 0) || findings.announced || findings.closed ||
           findings.stopped;
  });
  const bool ended = (findings.attemptEnded && findings.connectError != 0) || findings.announced || findings.closed;
  result.boards = findings.boards;
  result.announced = findings.announced;
  result.closed = findings.closed && !findings.announced;
  if (!ended && findings.stopped) {
    result.outcome = ZelnoraTestResult::Outcome::kStopped;
  } else if (findings.attemptEnded && findings.connectError != 0) {
    result.outcome = ZelnoraTestResult::Outcome::kFailed;
    result.error = findings.connectError;
  } else if (findings.attemptEnded) {
    result.outcome = ZelnoraTestResult::Outcome::kConnected;
  } else {
    result.outcome = ZelnoraTestResult::Outcome::kTimedOut;
  }
  return result;
}

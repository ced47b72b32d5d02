// The settings dialog's Test: a trial connection to the stand-in controller
// and to peers that refuse, hang up or stay silent, and the words it ends in.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <memory>
#include <optional>
#include <thread>

#include "controller/ZelnoraConnectionTest.h"
#include "panel_server.h"
#include "platform/condition_waiter.h"
#include "platform/socket_errors.h"
#include "sim/ControllerTestWords.h"

namespace {

using namespace std::chrono_literals;
using Outcome = ZelnoraTestResult::Outcome;
using asio::ip::tcp;

// The stand-in controller on a free loopback port, on a thread of its own.
class StandInController {
 public:
  explicit StandInController(const std::string& layout) {
    panels::ServerOptions options;
    options.port = 0;
    std::string error;
    EXPECT_TRUE(panels::ParseLayout(layout, options.layout, error)) << error;
    server_ = std::make_unique<panels::PanelServer>(io_, options, [](const std::string&) {});
    EXPECT_TRUE(server_->Listen(error)) << error;
    thread_ = std::thread([this] { io_.run(); });
  }
  ~StandInController() {
    asio::post(io_, [this] { server_->Shutdown(); });
    thread_.join();
  }
  unsigned short Port() const { return server_->ControllerPort(); }

 private:
  asio::io_context io_;
  std::unique_ptr<panels::PanelServer> server_;
  std::thread thread_;
};

// A peer that takes the connection and then, as told, hangs up or says nothing.
class QuietPeer {
 public:
  explicit QuietPeer(bool hangUp) : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    thread_ = std::thread([this, hangUp] {
      std::error_code error;
      acceptor_.accept(peer_, error);
      accepted_.Update([&] { accepted = !error; });
      if (hangUp) peer_.close(error);
    });
  }
  ~QuietPeer() {
    std::error_code ignored;
    acceptor_.close(ignored);
    thread_.join();
  }
  unsigned short Port() const { return acceptor_.local_endpoint().port(); }
  bool WaitAccepted() {
    return accepted_.WaitFor([&] { return accepted; });
  }

  bool accepted = false;  // guarded by accepted_

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket peer_{io_};
  ConditionWaiter accepted_;
  std::thread thread_;
};

unsigned short UnusedPort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

ZelnoraTestResult Trial(const std::string& host, int port, std::chrono::milliseconds limit = 3000ms) {
  CZelnoraConnectionTest test;
  return test.Run(host, port, nullptr, limit);
}

TEST(ControllerTrialTest, ConnectedListsTheBoardsTheControllerAnnounced) {
  StandInController controller("1=5002,3=5006:Left COMM,8=5003");
  const ZelnoraTestResult result = Trial("127.0.0.1", controller.Port());
  ASSERT_EQ(result.outcome, Outcome::kConnected);
  EXPECT_TRUE(result.announced);
  EXPECT_FALSE(result.closed);
  ASSERT_EQ(result.boards.size(), 3u);
  EXPECT_EQ(result.boards[0].connector, 1);
  EXPECT_EQ(result.boards[0].type, 0x5002);
  EXPECT_EQ(result.boards[1].connector, 3);
  EXPECT_EQ(result.boards[1].type, 0x5006);
  EXPECT_EQ(result.boards[1].name, "Left COMM");
  EXPECT_EQ(result.boards[2].connector, 8);
  EXPECT_EQ(result.boards[2].type, 0x5003);
  EXPECT_EQ(DescribeControllerTest(result, "127.0.0.1", 4000),
            "Connected to 127.0.0.1 port 4000.\nThe controller announced 3 boards: multi-COM panel (connector 1), "
            "COMM radio (connector 3), transponder (connector 8).");
}

TEST(ControllerTrialTest, AControllerWithoutBoardsSaysSo) {
  StandInController controller("none");
  const ZelnoraTestResult result = Trial("127.0.0.1", controller.Port());
  ASSERT_EQ(result.outcome, Outcome::kConnected);
  EXPECT_TRUE(result.announced);
  EXPECT_TRUE(result.boards.empty());
  EXPECT_EQ(DescribeControllerTest(result, "127.0.0.1", 4000),
            "Connected to 127.0.0.1 port 4000.\nThe controller announced no boards.");
}

TEST(ControllerTrialTest, FailuresAreTold) {
  struct Case {
    std::string host;
    int port;
    Outcome outcome;
    int error;
    std::string words;
  };
  const int unused = UnusedPort();
  const Case cases[] = {
      {"127.0.0.1", unused, Outcome::kFailed, platform::kWSAECONNREFUSED,
       "Refused: nothing at 127.0.0.1 accepts connections on port " + std::to_string(unused) + "."},
      {"no-such-host.invalid", 10346, Outcome::kFailed, platform::kWSAHOST_NOT_FOUND,
       "No such host: no-such-host.invalid."},
      {"", 10346, Outcome::kNoHost, 0, "Please enter a host name or IP address to test."},
      {"127.0.0.1", 0, Outcome::kInvalidPort, 0, "Please enter a port number from 1 to 65535."},
      {"127.0.0.1", 65536, Outcome::kInvalidPort, 0, "Please enter a port number from 1 to 65535."},
  };
  for (const Case& c : cases) {
    const ZelnoraTestResult result = Trial(c.host, c.port);
    EXPECT_EQ(result.outcome, c.outcome) << c.host << " " << c.port;
    EXPECT_EQ(result.error, c.error) << c.host << " " << c.port;
    EXPECT_EQ(DescribeControllerTest(result, c.host, c.port), c.words);
  }
}

TEST(ControllerTrialTest, APeerThatHangsUpOrSaysNothingIsTold) {
  {
    QuietPeer peer(/*hangUp=*/true);
    const ZelnoraTestResult result = Trial("127.0.0.1", peer.Port());
    ASSERT_EQ(result.outcome, Outcome::kConnected);
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(DescribeControllerTest(result, "h", 1),
              "Connected to h port 1, but the controller hung up before announcing its boards.");
  }
  {
    QuietPeer peer(/*hangUp=*/false);
    const ZelnoraTestResult result = Trial("127.0.0.1", peer.Port(), 200ms);
    ASSERT_EQ(result.outcome, Outcome::kConnected);
    EXPECT_FALSE(result.announced);
    EXPECT_FALSE(result.closed);
    EXPECT_EQ(DescribeControllerTest(result, "h", 1),
              "Connected to h port 1, but the controller did not announce its boards within 3 s.");
  }
}

// A listener whose queue is full drops further connection requests, so the
// trial's request stays unanswered.
TEST(ControllerTrialTest, NoAnswerTimesOut) {
  asio::io_context io;
  tcp::acceptor full(io);
  full.open(tcp::v4());
  full.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  full.listen(0);
  std::vector<std::unique_ptr<tcp::socket>> fillers;
  for (int i = 0; i < 4; ++i) {
    auto filler = std::make_unique<tcp::socket>(io);
    filler->async_connect(full.local_endpoint(), [](const std::error_code&) {});
    fillers.push_back(std::move(filler));
  }
  io.run_for(200ms);
  const ZelnoraTestResult result = Trial("127.0.0.1", full.local_endpoint().port(), 500ms);
  EXPECT_EQ(result.outcome, Outcome::kTimedOut);
  EXPECT_EQ(DescribeControllerTest(result, "10.1.2.3", 10346),
            "No answer from 10.1.2.3 port 10346: timed out after 3 s.");
}

TEST(ControllerTrialTest, AStopEndsTheTrialWithoutAnOutcome) {
  QuietPeer peer(/*hangUp=*/false);
  auto stop = std::make_shared<platform::QuitSignal>();
  std::optional<ZelnoraTestResult> result;
  std::thread trial([&] {
    CZelnoraConnectionTest test;
    result = test.Run("127.0.0.1", peer.Port(), stop, std::chrono::hours(1));
  });
  ASSERT_TRUE(peer.WaitAccepted());
  stop->Request();
  trial.join();  // an hour's limit: only the stop ends it
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->outcome, Outcome::kStopped);
  EXPECT_EQ(DescribeControllerTest(*result, "h", 1), "");
}

TEST(ControllerTrialTest, TheLiveControllerIsDescribedFromItsBoards) {
  EXPECT_EQ(DescribeLiveController({{2, 0x5007, "ADF"}}),
            "Connected: the program is using this controller now.\nThe controller announced 1 board: ADF radio "
            "(connector 2).");
  EXPECT_EQ(DescribeLiveController({{4, 0x1234, "Odd"}, {5, 0x5004, "Radio"}}),
            "Connected: the program is using this controller now.\nThe controller announced 2 boards: unsupported "
            "board 1234 (connector 4), single radio (connector 5).");
}

}  // namespace

// The controller link end to end: a real socket thread and bridge against an
// in-test controller on loopback.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "controller/ZelnoraMessageNames.h"
#include "controller/ZelnoraSocket.h"
#include "controller/ZelnoraSocketThread.h"
#include "controller/recording_handler.h"
#include "platform/socket_errors.h"

namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// The controller's end: accepts one client, collects what it sends, writes lines.
class TestController {
 public:
  TestController() : acceptor_(context_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}
  ~TestController() { Close(); }

  unsigned short Port() const { return acceptor_.local_endpoint().port(); }

  void Accept() {
    acceptor_.accept(peer_);
    reader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        std::error_code error;
        const std::size_t n = peer_.read_some(asio::buffer(buffer), error);
        if (error) break;
        received_.Update([&] { text_.append(buffer, n); });
      }
    });
  }

  void Write(const std::string& text) { asio::write(peer_, asio::buffer(text)); }

  // Writes `line` over and over from a thread of its own until the link breaks.
  void Flood(const std::string& line) {
    flooder_ = std::thread([this, line] {
      std::string batch;
      for (int i = 0; i < 256; ++i) batch += line;
      std::error_code error;
      while (!error && !stopFlood_) asio::write(peer_, asio::buffer(batch), error);
    });
  }

  // The next line the client sent (CR LF included), or nullopt within the limit.
  std::optional<std::string> NextLine() {
    std::optional<std::string> line;
    received_.WaitFor([&] {
      const std::size_t end = text_.find("\r\n", consumed_);
      if (end == std::string::npos) return false;
      line = text_.substr(consumed_, end + 2 - consumed_);
      consumed_ = end + 2;
      return true;
    });
    return line;
  }

  void Close() {
    stopFlood_ = true;
    std::error_code ignored;
    peer_.shutdown(tcp::socket::shutdown_both, ignored);
    if (flooder_.joinable()) flooder_.join();
    if (reader_.joinable()) reader_.join();
    peer_.close(ignored);
  }

 private:
  asio::io_context context_;
  tcp::acceptor acceptor_;
  tcp::socket peer_{context_};
  std::thread reader_;
  std::thread flooder_;
  std::atomic<bool> stopFlood_{false};
  ConditionWaiter received_;
  std::string text_;
  std::size_t consumed_ = 0;
};

// Holds the socket thread the way the module does: started from one thread,
// stopped from the main thread or from a bridge callback.
class SocketThreadOwner {
 public:
  CZelnoraSocket* Start(platform::WindowHandle window) {
    std::lock_guard<std::mutex> guard(lock_);
    thread_ = CZelnoraSocketThread::Start(std::move(window));
    return thread_ ? thread_->GetSocket() : nullptr;
  }
  CZelnoraSocket* Socket() {
    std::lock_guard<std::mutex> guard(lock_);
    return thread_ ? thread_->GetSocket() : nullptr;
  }
  void Stop() {
    std::unique_ptr<CZelnoraSocketThread> thread;
    {
      std::lock_guard<std::mutex> guard(lock_);
      thread = std::move(thread_);
    }
    if (thread) thread->Stop();
    stopped_.Update([this] { stopped = true; });
  }
  bool WaitUntilStopped() {
    return stopped_.WaitFor([this] { return stopped; });
  }

 private:
  std::mutex lock_;
  std::unique_ptr<CZelnoraSocketThread> thread_;
  ConditionWaiter stopped_;
  bool stopped = false;
};

class ControllerLink : public testing::Test {
 protected:
  // Starts the socket thread and connects it to the test controller.
  CZelnoraSocket* Connect() {
    CZelnoraSocket* socket = owner.Start(handler.GetWindow());
    EXPECT_NE(socket, nullptr);
    if (!socket) return nullptr;
    EXPECT_FALSE(socket->Connect("127.0.0.1", controller.Port()));
    EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAEWOULDBLOCK);
    controller.Accept();
    EXPECT_TRUE(handler.WaitForCall({"Connected", {0}}));
    return socket;
  }

  // Members end in reverse order: the socket thread first, then the bridge.
  RecordingHandler handler;
  TestController controller;
  SocketThreadOwner owner;
};

TEST_F(ControllerLink, BoardsStateAndInputsReachTheCallbacksOnTheBridge) {
  int typeSeenAtState4 = 0;
  handler.react = [&](const Call& call) {
    if (call == Call{"State", {4}}) {
      auto board = owner.Socket()->GetBoard(2);
      typeSeenAtState4 = board->GetBoardType();  // the next BOARD line waits for us
      board->Clear();
    }
    if (call.name == "Closed") owner.Stop();
  };
  CZelnoraSocket* socket = Connect();
  ASSERT_NE(socket, nullptr);

  controller.Write(
      "ID=5A\r\nCLIENT=Cockpit\r\nNAME=Zelnora IO\r\nVERSION=2.1\r\nFirmware=F7\r\nSERIAL=0042\r\n"
      "BOARD=2:5002:Radio:Info\r\nCONFIG=2:LED,a:1,b:64,c:64\r\nBOARD=5:5003:Transponder:x\r\n"
      "BOARD=7:5003\r\nSTATE=4\r\nBOARD=2:5004:Radio:Info\r\n"
      "B2=SW:1:ON\r\nB2=SW:1:OFF\r\nB2=EN:3:W\r\nB5=ANALOG:4:9\r\nB5=PWM:6\r\nB7=SW:1:ON\r\nB8=SW:1:ON\r\n");
  ASSERT_TRUE(handler.WaitForCount(8));
  EXPECT_EQ(handler.Calls(), (std::vector<Call>{{"Connected", {0}},
                                                {"State", {4}},
                                                {"Switch", {2, 1, 1}},
                                                {"Switch", {2, 1, 0}},
                                                {"Encoder", {2, 3, 'W'}},
                                                {"Analog", {5, 1, 4}},
                                                {"PWM", {5, 6}},
                                                {"Switch", {0xFFFF, 1, 1}}}));
  EXPECT_EQ(typeSeenAtState4, 0x5002);
  EXPECT_EQ(controller.NextLine(), "B2:CLEAR\r\n");
  EXPECT_EQ(socket->GetId(), 0x5A);
  EXPECT_EQ(socket->GetName(), "Zelnora IO");
  EXPECT_EQ(socket->GetSerial(), "0042");
  EXPECT_EQ(socket->GetBoardCount(), 3);

  // Every command's bytes, from this (non-socket) thread.
  auto radio = socket->GetBoard(2);
  auto broken = socket->GetBoard(7);
  const std::pair<std::function<void()>, const char*> commands[] = {
      {[&] { radio->SetLED(1, true); }, "B2:LED:1:ON\r\n"},
      {[&] { radio->SetLED(12, false); }, "B2:LED:12:OFF\r\n"},
      {[&] { radio->Write7Segment(7, "118.95"); }, "B2:7SEGMENT:7:118.95\r\n"},
      {[&] { radio->Write7SegmentFormatted(7, "118.95", 5, CZelnoraBoard::AlignLeft, ' '); },
       "B2:7SEGMENT:7:118.95\r\n"},
      {[&] { radio->Write7SegmentFormatted(1, "8.5", 5, CZelnoraBoard::AlignRight, ' '); }, "B2:7SEGMENT:1:   8.5\r\n"},
      {[&] { radio->Write7SegmentFormatted(1, "123456", 5, CZelnoraBoard::AlignRight, ' '); },
       "B2:7SEGMENT:1:23456\r\n"},
      {[&] { radio->Write7SegmentFormatted(1, "1234", 5, 2, ' '); }, "B2:7SEGMENT:1:\r\n"},
      {[&] { radio->DisplayTest(true); }, "B2:DISPLAYTEST:ON\r\n"},
      {[&] { radio->DisplayTest(false); }, "B2:DISPLAYTEST:OFF\r\n"},
      {[&] { radio->Resend(); }, "B2:RESEND\r\n"},
      {[&] { radio->Clear(); }, "B2:CLEAR\r\n"},
      {[&] { broken->Clear(); }, ":CLEAR\r\n"},
  };
  for (const auto& [command, bytes] : commands) {
    command();
    EXPECT_EQ(controller.NextLine(), bytes);
  }
  const std::string line = "B5:LED:3:ON\r\n";
  EXPECT_EQ(socket->GetBoard(5)->SendLine(line), static_cast<int>(line.size()));
  EXPECT_EQ(controller.NextLine(), line);

  // The controller goes away: the closed callback stops the socket thread.
  controller.Close();
  ASSERT_TRUE(owner.WaitUntilStopped());
  const std::vector<Call> calls = handler.Calls();
  EXPECT_EQ(calls.back(), (Call{"Closed", {0}}));
  for (const Call& call : calls) EXPECT_TRUE(call.onBridge) << call;
  EXPECT_EQ(radio->SendLine("B2:CLEAR\r\n"), -1);  // boards held past the socket fail safely
}

TEST_F(ControllerLink, RefusedConnectionIsReportedAs10061) {
  unsigned short closedPort = 0;
  {
    TestController gone;
    closedPort = gone.Port();
  }
  CZelnoraSocket* socket = owner.Start(handler.GetWindow());
  ASSERT_NE(socket, nullptr);
  EXPECT_FALSE(socket->Connect("127.0.0.1", closedPort));
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAEWOULDBLOCK);
  ASSERT_TRUE(handler.WaitForCall({"Connected", {platform::kWSAECONNREFUSED}}));
  EXPECT_TRUE(handler.Calls()[0].onBridge);

  // The thread keeps running until its owner stops it; the socket can try again.
  EXPECT_FALSE(socket->Connect("127.0.0.1", controller.Port()));
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAEWOULDBLOCK);
  controller.Accept();
  ASSERT_TRUE(handler.WaitForCall({"Connected", {0}}));
  owner.Stop();
}

TEST_F(ControllerLink, ThreadWithoutAWindowStillRuns) {
  auto thread = CZelnoraSocketThread::Start(nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_NE(thread->GetSocket(), nullptr);
  EXPECT_FALSE(thread->GetSocket()->Connect("127.0.0.1", controller.Port()));
  controller.Accept();
  controller.Write("BOARD=1:5002:a:b\r\n");
  controller.Write("STATE=4\r\n");
  thread->Stop();
  EXPECT_EQ(thread->GetSocket(), nullptr);
  EXPECT_TRUE(handler.Calls().empty());
}

// Stopping the socket thread while input lines keep arriving must end
// cleanly every time: from the closed callback on the bridge (while the
// socket thread waits on a sent notification) and from the main thread.
TEST(ControllerLinkStop, EndsCleanlyWhileLinesArrive) {
  const unsigned closedMessage = platform::RegisterMessage(zelnora::message_names::kSocketClosed);
  for (int round = 0; round < 40; ++round) {
    const bool fromBridge = round % 2 == 0;
    SCOPED_TRACE(fromBridge ? "stopped from the bridge" : "stopped from the main thread");
    RecordingHandler handler;
    TestController controller;
    SocketThreadOwner owner;
    bool closePosted = false;  // bridge thread only
    handler.react = [&](const Call& call) {
      if (fromBridge && call.name == "Switch" && !closePosted) {
        closePosted = true;  // as if the close arrived behind queued input
        handler.GetWindow()->Post(closedMessage, 0, 0);
      }
      if (call.name == "Closed") owner.Stop();
    };
    CZelnoraSocket* socket = owner.Start(handler.GetWindow());
    ASSERT_NE(socket, nullptr);
    static_cast<void>(socket->Connect("127.0.0.1", controller.Port()));  // outcome through OnConnect
    controller.Accept();
    ASSERT_TRUE(handler.WaitForCall({"Connected", {0}}));
    controller.Write("BOARD=2:5002:Radio:Info\r\n");
    controller.Flood("B2=SW:1:ON\r\n");
    ASSERT_TRUE(handler.WaitForCall({"Switch", {2, 1, 1}}));
    if (!fromBridge) owner.Stop();
    ASSERT_TRUE(owner.WaitUntilStopped());
    controller.Close();

    const std::vector<Call> calls = handler.Calls();
    if (fromBridge) {
      // Nothing is delivered after the close: the waiting notification was withdrawn.
      ASSERT_EQ(calls.back(), (Call{"Closed", {0}}));
    }
  }
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(ControllerLink, FloodWithoutLineFeedLeavesMemoryFlat) {
  handler.react = [&](const Call& call) {
    if (call.name == "Closed") owner.Stop();
  };
  CZelnoraSocket* socket = Connect();
  ASSERT_NE(socket, nullptr);
  const std::size_t before = ResidentBytes();
  controller.Write("BOARD=1:5002:a:b\r\nNAME=");
  const std::string block(64 * 1024, 'A');
  for (int i = 0; i < 160; ++i) controller.Write(block);  // 10 MB, no line feed
  controller.Write("\r\nSTATE=7\r\nDESC=still parsing\r\n");
  ASSERT_TRUE(handler.WaitForCall({"State", {7}}));
  const std::size_t after = ResidentBytes();
  EXPECT_LT(after, before + 4 * 1024 * 1024) << "grew by " << (after - before) << " bytes";
  EXPECT_EQ(socket->GetName(), "Unknown");
  EXPECT_EQ(socket->GetBoardCount(), 1);
  controller.Close();
  ASSERT_TRUE(owner.WaitUntilStopped());
}

}  // namespace

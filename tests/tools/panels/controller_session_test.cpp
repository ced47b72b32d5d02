// The program's own controller link against the stand-in, over loopback:
// each side was written from its own end of the wire, so this checks both.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/post.hpp>

#include "controller/ZelnoraBoard.h"
#include "controller/ZelnoraSocket.h"
#include "controller/ZelnoraSocketThread.h"
#include "controller/ZelnoraSocketWindowHandler.h"
#include "panel_server.h"
#include "test_support/control_client.h"
#include "test_support/line_client.h"

namespace panels {
namespace {

// One bridge callback flattened into a kind and three ints; the ints a callback does not use are
// 0, so whole records compare equal.
struct Notification {
  const char* kind;
  int a, b, c;
  // Compares kind as text, because a literal in an expectation need not share its address with the
  // one passed in Record.
  bool operator==(const Notification& o) const {
    return std::string(kind) == o.kind && a == o.a && b == o.b && c == o.c;
  }
};

// Lets gtest print Notifications in failure messages.
std::ostream& operator<<(std::ostream& out, const Notification& n) {
  return out << n.kind << "(" << n.a << "," << n.b << "," << n.c << ")";
}

// Records every callback of the bridge thread.
class RecordingHandler : public CZelnoraSocketWindowHandler {
 public:
  // SetUp passes this window to CZelnoraSocketThread::Start.
  platform::WindowHandle GetWindow() const { return bridge_.GetWindow(); }

  void OnZLNEConnected(int code) override { Record({"connected", code, 0, 0}); }
  void OnZLNEClosed(int code) override { Record({"closed", code, 0, 0}); }
  void OnZLNEChangeSwitch(int connector, int number, int state) override {
    Record({"switch", connector, number, state});
  }
  void OnZLNEChangeEncoder(int connector, int encoder, int direction) override {
    // direction arrives as a character code, 'W' or 'C' in the tests below.
    Record({"encoder", connector, encoder, direction});
  }
  void OnZLNEChangeAnalog(int connector, int low, int high) override { Record({"analog", connector, low, high}); }
  void OnZLNEChangePWM(int connector, int value) override { Record({"pwm", connector, value, 0}); }
  void OnZLNEChangeState(int state) override { Record({"state", state, 0, 0}); }

  // Waits until `count` notifications from index `from` on have arrived and
  // returns them (fewer at the deadline).
  std::vector<Notification> WaitFor(size_t from, size_t count) {
    std::unique_lock lock(mutex_);
    // Returns at the five-second deadline even if fewer notifications have arrived.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return seen_.size() >= from + count; });
    // Both ends are clamped to the vector's size, so a short vector gives fewer or no elements
    // instead of iterators past its end; for example, from 3 with 2 seen gives an empty result.
    const auto begin = seen_.begin() + static_cast<std::ptrdiff_t>(std::min(from, seen_.size()));
    const auto end = seen_.begin() + static_cast<std::ptrdiff_t>(std::min(from + count, seen_.size()));
    return {begin, end};
  }

  size_t Count() {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  void Record(Notification n) {
    std::lock_guard lock(mutex_);
    seen_.push_back(n);
    // Notifying while holding the lock wakes WaitFor to recheck its predicate.
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notification> seen_;
  CZelnoraBridge bridge_{*this};  // last: closed before the rest goes
};

class ControllerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    // Port 0 lets the system pick free ports, which are read back through ControlPort and
    // ControllerPort.
    options.port = 0;
    options.controlPort = 0;
    server_ = std::make_unique<PanelServer>(io_, options, nullptr);
    std::string error;
    ASSERT_TRUE(server_->Listen(error)) << error;
    // io_ runs on its own thread so the server keeps answering while the test thread blocks on the
    // control client and the socket.
    serverThread_ = std::thread([this] { io_.run(); });
    // Connects only after Listen succeeded, when the control port is known.
    control_ = std::make_unique<test_support::ControlClient>(*server_->ControlPort());

    socketThread_ = CZelnoraSocketThread::Start(handler_.GetWindow());
    ASSERT_TRUE(socketThread_);
    socket_ = socketThread_->GetSocket();
    ASSERT_NE(socket_, nullptr);
    // The result is dropped because success or failure arrives as a callback, and the WaitFor
    // below checks it.
    static_cast<void>(socket_->Connect("127.0.0.1", server_->ControllerPort()));  // outcome through OnConnect
    // connected, then the states around the announcement
    ASSERT_EQ(handler_.WaitFor(0, 3),
              (std::vector<Notification>{{"connected", 0, 0, 0}, {"state", 2, 0, 0}, {"state", 4, 0, 0}}));
  }

  // The socket thread stops first so no callback reaches handler_ while the server goes down.
  void TearDown() override {
    if (socketThread_) socketThread_->Stop();
    socketThread_.reset();
    // Shutdown runs on the server thread; the join then waits for io_.run to return.
    asio::post(io_, [this] { server_->Shutdown(); });
    if (serverThread_.joinable()) serverThread_.join();
  }

  asio::io_context io_;
  std::unique_ptr<PanelServer> server_;
  std::thread serverThread_;
  std::unique_ptr<test_support::ControlClient> control_;
  // handler_ is declared before socketThread_, so the socket thread is destroyed first even if
  // TearDown does not run.
  RecordingHandler handler_;
  std::unique_ptr<CZelnoraSocketThread> socketThread_;
  CZelnoraSocket* socket_ = nullptr;
};

TEST_F(ControllerSessionTest, DiscoversTheDefaultLayoutAndTheIdentity) {
  EXPECT_EQ(socket_->GetBoardCount(), 5);
  // Expected board types for connectors 1 to 5, the same as in DefaultLayout.
  const int types[] = {0x5002, 0x5006, 0x5005, 0x5007, 0x5003};
  for (int connector = 1; connector <= 5; ++connector) {
    SCOPED_TRACE(connector);
    const auto board = socket_->GetBoard(connector);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->GetConnector(), connector);
    EXPECT_EQ(board->GetBoardType(), types[connector - 1]);
  }
  const auto elements = socket_->GetBoard(5)->GetElements();
  ASSERT_EQ(elements.count(1), 1u);
  EXPECT_EQ(elements.at(1).value2, 4);   // four digits
  EXPECT_EQ(elements.at(4).value2, 21);  // 21 switches
  EXPECT_EQ(elements.count(8), 0u);      // no encoders
  EXPECT_EQ(socket_->GetId(), 0x5A31);
  EXPECT_EQ(socket_->GetClient(), "127.0.0.1");
  EXPECT_EQ(socket_->GetName(), "Zelnora Ethernet IO");
  // State 4 matches the last state notification seen in SetUp.
  EXPECT_EQ(socket_->GetState(), 4);
}

TEST_F(ControllerSessionTest, BoardCommandsShowOnThePanels) {
  const auto radio = socket_->GetBoard(2);
  // "118.025" left-aligned in 5 places shows as "118.02": the dot takes no place of its own, so
  // the last digit falls off, as the wait below expects.
  radio->Write7SegmentFormatted(1, "118.025", 5, CZelnoraBoard::AlignLeft, ' ');
  radio->Write7SegmentFormatted(7, "118.500", 5, CZelnoraBoard::AlignLeft, ' ');
  radio->SetLED(1, true);
  EXPECT_EQ(control_->Final("wait 5000 digits 2 118.02 118.50"), "ok digits \"118.02 118.50\"");
  EXPECT_EQ(control_->Final("wait 5000 led 2 1 on"), "ok led on");

  // "12" right-aligned in 4 places and padded with '0' becomes "0012".
  socket_->GetBoard(5)->Write7SegmentFormatted(1, "12", 4, CZelnoraBoard::AlignRight, '0');
  EXPECT_EQ(control_->Final("wait 5000 digits 5 0012"), "ok digits \"0012\"");

  // "0350.5" has five digits and a dot, so it fits width 5 and reaches the server unchanged, as
  // the log line shows.
  socket_->GetBoard(4)->Write7SegmentFormatted(7, "0350.5", 5, CZelnoraBoard::AlignRight, ' ');
  EXPECT_EQ(control_->Final("wait 5000 log B4:7SEGMENT:7:0350.5"), "ok log B4:7SEGMENT:7:0350.5");

  radio->DisplayTest(true);
  // After Clear the windows are blank, but display test mode stays on, as the show line reports.
  radio->Clear();
  EXPECT_EQ(control_->Final("wait 5000 log B2:CLEAR"), "ok log B2:CLEAR");
  EXPECT_EQ(control_->Command("show 2").front(),
            "PANEL 2 5006 SingleCOMM windows \"     \" \"     \" leds 0 switches 00 test on");
  // Without a range, digits returns all 12 places of board 2.
  EXPECT_EQ(control_->Final("digits 2"), "ok \"            \"");
  // malformed is expected to answer 0 after every line the link sent in this session.
  EXPECT_EQ(control_->Final("malformed"), "ok 0");
}

TEST_F(ControllerSessionTest, SwitchesAndEncodersArriveAsCallbacks) {
  const size_t before = handler_.Count();
  EXPECT_EQ(control_->Final("press 2 1"), "ok sent B2=SW:1:ON");
  EXPECT_EQ(control_->Final("release 2 1"), "ok sent B2=SW:1:OFF");
  EXPECT_EQ(control_->Final("turn 1 2 1"), "ok sent B1=EN:2:W");
  EXPECT_EQ(control_->Final("turn 3 1 -1"), "ok sent B3=EN:1:C");
  // The server sends switch 17 off before switch 20 on, and the callbacks below arrive in that
  // order.
  EXPECT_EQ(control_->Final("press 5 20"), "ok sent B5=SW:17:OFF B5=SW:20:ON");
  // Counting from before ignores the notifications of the connection itself.
  EXPECT_EQ(handler_.WaitFor(before, 6), (std::vector<Notification>{
                                             {"switch", 2, 1, 1},
                                             {"switch", 2, 1, 0},
                                             {"encoder", 1, 2, 'W'},
                                             {"encoder", 3, 1, 'C'},
                                             {"switch", 5, 17, 0},
                                             {"switch", 5, 20, 1},
                                         }));
}

TEST_F(ControllerSessionTest, ResendReportsEverySwitchOfTheBoard) {
  const size_t before = handler_.Count();
  socket_->GetBoard(4)->Resend();
  const auto seen = handler_.WaitFor(before, 12);
  ASSERT_EQ(seen.size(), 12u);
  // Resend reports switches 1 to 12 of board 4 in order; only switch 11 is on.
  for (int s = 1; s <= 12; ++s) EXPECT_EQ(seen[s - 1], (Notification{"switch", 4, s, s == 11 ? 1 : 0}));
}

TEST_F(ControllerSessionTest, DisconnectFromTheControlChannelClosesTheLink) {
  const size_t before = handler_.Count();
  // The server drops the client, and the socket thread reports it through OnZLNEClosed; the close
  // code is not checked.
  EXPECT_EQ(control_->Final("disconnect"), "ok disconnected");
  const auto seen = handler_.WaitFor(before, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_STREQ(seen[0].kind, "closed");
}

}  // namespace
}  // namespace panels

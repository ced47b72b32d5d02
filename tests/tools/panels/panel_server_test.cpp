// The stand-in controller over loopback TCP: a raw client on the controller
// port and a control connection, as tests and scripts use it.

#include "panel_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <asio/post.hpp>

#include "test_support/control_client.h"
#include "test_support/line_client.h"

namespace panels {
namespace {

using test_support::ControlClient;
using test_support::LineClient;

// Marks the end of an announcement for ReadUntil. Lines come back with the CR of each CR LF still
// on them, so the match must include it.
bool IsState4(const std::string& line) { return line == "STATE=4\r"; }

// Runs a real PanelServer on its own thread, with a ControlClient already connected to the control
// port. Each test calls Start first; TearDown stops the loop and joins the thread.
class PanelServerTest : public ::testing::Test {
 protected:
  // Port 0 for both listeners lets the system pick free ports, which are read back through
  // ControllerPort and ControlPort. A failed ASSERT here returns from Start only; thread_ is then
  // never started, so TearDown does nothing.
  void Start(const char* layoutText = nullptr) {
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.controlPort = 0;
    if (layoutText) {
      std::string error;
      // Without layout text, options.layout stays as ServerOptions leaves it, and later tests use
      // its boards 1 to 5.
      ASSERT_TRUE(ParseLayout(layoutText, options.layout, error)) << error;
    }
    // The log callback runs on the io thread while ServerLog reads on the test thread, so both go
    // through logMutex_.
    server_ = std::make_unique<PanelServer>(io_, options, [this](const std::string& message) {
      std::lock_guard lock(logMutex_);
      log_.push_back(message);
    });
    std::string error;
    ASSERT_TRUE(server_->Listen(error)) << error;
    // The loop starts only after Listen has opened both listeners, so run() has work to do and
    // does not return at once.
    thread_ = std::thread([this] { io_.run(); });
    control_ = std::make_unique<ControlClient>(*server_->ControlPort());
    ASSERT_TRUE(control_->Connected());
  }

  void TearDown() override {
    if (thread_.joinable()) {
      // Shutdown is posted so it runs on the loop's own thread rather than alongside its handlers;
      // the join then waits for run() to return. Tests that have already joined, as
      // QuitStopsTheServer does, leave thread_ unjoinable and skip this.
      asio::post(io_, [this] { server_->Shutdown(); });
      thread_.join();
    }
  }

  // A client that has read the whole announcement.
  std::unique_ptr<LineClient> Connect(std::vector<std::string>* announced = nullptr) {
    // Reading up to STATE=4 consumes the whole announcement, so the caller's next ReadLine sees
    // only what the server sends afterwards. The checks are EXPECT rather than ASSERT so that a
    // client is still returned.
    auto client = std::make_unique<LineClient>(server_->ControllerPort());
    EXPECT_TRUE(client->Connected());
    auto lines = client->ReadUntil(IsState4);
    EXPECT_FALSE(lines.empty());
    // The conditional keeps back() off an empty vector when nothing was read.
    EXPECT_EQ(lines.empty() ? "" : lines.back(), "STATE=4\r");
    if (announced) *announced = lines;
    return client;
  }

  std::vector<std::string> ServerLog() {
    std::lock_guard lock(logMutex_);
    // Returns a copy taken under the lock, so the caller can iterate over it without holding the
    // lock.
    return log_;
  }

  // Fields are destroyed in reverse order: control_ and thread_ go before server_, and io_, which
  // server_ was built on, goes last. thread_ must be joined by then, or its destructor terminates
  // the program.
  asio::io_context io_;
  std::unique_ptr<PanelServer> server_;
  std::thread thread_;
  std::unique_ptr<ControlClient> control_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(PanelServerTest, AnnouncesIdentityBoardsAndStatesInOrderWithCrLf) {
  // The layout text lists connector 3 first, yet boards are announced by connector number. The
  // :NAV suffix becomes board 3's name, while board 1, which has no suffix, is announced as
  // MultiCOM.
  Start("3=5005:NAV,1=5002");
  std::vector<std::string> lines;
  auto client = Connect(&lines);
  const std::vector<std::string> expected = {
      "ID=5A31\r",
      "CLIENT=127.0.0.1\r",
      "NAME=Zelnora Ethernet IO\r",
      "VERSION=2.1\r",
      "Firmware=2.1.0-standin\r",
      "DESC=Ethernet I/O controller stand-in with virtual panels\r",
      "SERIAL=ZEL-0000-0001\r",
      "COPYRIGHT=Zelnora stand-in controller, for tests and demonstrations\r",
      "STATE=2\r",
      "BOARD=1:5002:MultiCOM:1.0\r",
      "CONFIG=1:7SEGMENT,FIRST:1,COUNT:12,LAST:12\r",
      "CONFIG=1:LED,FIRST:1,COUNT:14,LAST:14\r",
      "CONFIG=1:SWITCH,FIRST:1,COUNT:8,LAST:8\r",
      "CONFIG=1:ENCODER,FIRST:1,COUNT:2,LAST:2\r",
      "BOARD=3:5005:NAV:1.0\r",
      "CONFIG=3:7SEGMENT,FIRST:1,COUNT:12,LAST:12\r",
      "CONFIG=3:LED,FIRST:1,COUNT:1,LAST:1\r",
      "CONFIG=3:SWITCH,FIRST:1,COUNT:2,LAST:2\r",
      "CONFIG=3:ENCODER,FIRST:1,COUNT:2,LAST:2\r",
      "STATE=4\r",
  };
  EXPECT_EQ(lines, expected);
  // The control channel sees the connection too: this wait answers as soon as a client is
  // attached.
  EXPECT_EQ(control_->Final("wait 5000 client"), "ok client connected");
}

TEST_F(PanelServerTest, ClientCommandsChangeThePanelsTheControlChannelReads) {
  Start();
  auto client = Connect();
  // One command split across two writes, the rest in one chunk.
  client->Send("B2:7SEGMENT:1:11");
  // The server must keep the partial line from the first write and join it to this chunk, giving
  // B2:7SEGMENT:1:118.02.
  client->Send("8.02\r\nB2:7SEGMENT:7:118.50\r\nB1:LED:9:ON\r\nB1:LED:1:ON\r\nB1:LED:1:OFF\r\nB3:DISPLAYTEST:ON\r\n");
  // Lines are handled in order, so once the last one is logged, all the earlier ones have been
  // applied.
  ASSERT_EQ(control_->Final("wait 5000 log B3:DISPLAYTEST:ON"), "ok log B3:DISPLAYTEST:ON");

  // Points take no digit of their own. Twelve digits holding 118.02 from digit 1 and 118.50 from
  // digit 7 print as 14 characters, with blank digits 6 and 12.
  EXPECT_EQ(control_->Final("digits 2"), "ok \"118.02 118.50 \"");
  // A window of five digits from digit 7 covers exactly the standby frequency and its point.
  EXPECT_EQ(control_->Final("digits 2 7 5"), "ok \"118.50\"");
  // LED 1 went on and off again, so of board 1's 14 LEDs only LED 9 is still lit.
  EXPECT_EQ(control_->Final("leds 1"), "ok 00000000100000");
  EXPECT_EQ(control_->Final("led 1 9"), "ok on");
  EXPECT_EQ(control_->Command("show 3"),
            (std::vector<std::string>{"PANEL 3 5005 SingleNAV windows \"     \" \"     \" leds 0 switches 00 test on",
                                      "ok 1"}));

  client->Send("B2:CLEAR\r\n");
  // The wait answers once board 2's digits match the empty text after CLEAR.
  EXPECT_EQ(control_->Final("wait 5000 digits 2 \"\""), "ok digits \"\"");
  // Every line sent here was well formed, so the refused count is still zero.
  EXPECT_EQ(control_->Final("malformed"), "ok 0");
}

TEST_F(PanelServerTest, LogTimesGiveEachLinesArrivalInMilliseconds) {
  Start();
  auto client = Connect();
  client->Send("B2:7SEGMENT:1:118.02\r\n");
  // Waiting for this log entry fixes the first stamp before the pause starts.
  ASSERT_EQ(control_->Final("wait 5000 log B2:7SEGMENT:1:118.02"), "ok log B2:7SEGMENT:1:118.02");
  // The pause is what is measured: the stamps must show the lines' spacing.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  client->Send("B2:CLEAR\r\n");
  ASSERT_EQ(control_->Final("wait 5000 log B2:CLEAR"), "ok log B2:CLEAR");
  const auto log = control_->Command("log times");
  // Two stamped entries plus the closing ok line.
  ASSERT_EQ(log.size(), 3u);
  long long first = 0, second = 0;
  char text[64] = {};
  // %63s stops at the first space and leaves room for the terminator in the 64-byte buffer.
  ASSERT_EQ(std::sscanf(log[0].c_str(), "LOG 1 %lld %63s", &first, text), 2) << log[0];
  EXPECT_STREQ(text, "B2:7SEGMENT:1:118.02");
  ASSERT_EQ(std::sscanf(log[1].c_str(), "LOG 2 %lld %63s", &second, text), 2) << log[1];
  EXPECT_STREQ(text, "B2:CLEAR");
  // The 150 ms sleep lies between the two sends, so the gap can be no smaller; the 5000 bound only
  // catches a run that stalled.
  EXPECT_GE(second - first, 150);
  EXPECT_LT(second - first, 5000);
  // rfind at position 0 is a prefix check; log times 1 lists only the newest entry, with the stamp
  // read before.
  EXPECT_EQ(control_->Command("log times 1").front().rfind("LOG 2 " + std::to_string(second) + " B2:CLEAR", 0), 0u);
  // The plain listing keeps its form.
  EXPECT_EQ(control_->Command("log 1").front(), "LOG 2 B2:CLEAR");
}

// A line's time is when it arrived, not when the stand-in got round to
// reading it: lines that wait in the socket while the event loop is busy keep
// their own spacing, and a line read together with a later one is marked as
// having arrived no later than the read's stamp.
TEST_F(PanelServerTest, LogTimesAreArrivalsEvenWhenTheReadIsLate) {
  using SteadyClock = std::chrono::steady_clock;
  Start();
  auto client = Connect();
  // This is the start of the span that bounds how far apart the first and third arrivals can be.
  const SteadyClock::time_point beforeFirst = SteadyClock::now();
  client->Send("B2:7SEGMENT:1:1\r\n");
  ASSERT_EQ(control_->Final("wait 5000 log B2:7SEGMENT:1:1"), "ok log B2:7SEGMENT:1:1");

  std::promise<void> blocked, release;
  // Parks the io thread: this handler blocks until release is set, so nothing is read from the
  // client socket in the meantime. The future is moved into the lambda so it lives as long as the
  // handler.
  asio::post(io_, [&blocked, wait = release.get_future()] {
    blocked.set_value();
    wait.wait();
  });
  // Sending before the loop is known to be parked could let it read the lines on time.
  blocked.get_future().wait();
  // The pauses are what is measured: lines spaced out in time while the loop
  // cannot read must keep their arrival times.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  client->Send("B2:7SEGMENT:1:2\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  client->Send("B2:7SEGMENT:1:3\r\n");
  // This is the end of the span: the third line has been written to the socket by now.
  const SteadyClock::time_point afterThird = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the loop reads late
  release.set_value();
  // Once the third line's log entry appears, the late read has happened.
  ASSERT_EQ(control_->Final("wait 5000 log B2:7SEGMENT:1:3"), "ok log B2:7SEGMENT:1:3");

  const auto log = control_->Command("log times");
  // Three entries and the ok line.
  ASSERT_EQ(log.size(), 4u);
  long long first = 0, second = 0, third = 0;
  ASSERT_EQ(std::sscanf(log[0].c_str(), "LOG 1 %lld B2:7SEGMENT:1:1", &first), 1) << log[0];
  // Both late lines came in one read: only the last has the read's stamp
  // as its own arrival.
  ASSERT_EQ(std::sscanf(log[1].c_str(), "LOG 2 <=%lld B2:7SEGMENT:1:2", &second), 1) << log[1];
  ASSERT_EQ(std::sscanf(log[2].c_str(), "LOG 3 %lld B2:7SEGMENT:1:3", &third), 1) << log[2];
  // Both late lines came from one read, so they share its stamp.
  EXPECT_EQ(second, third);
  const auto sent = std::chrono::duration_cast<std::chrono::milliseconds>(afterThird - beforeFirst).count();
  // The two 100 ms sleeps separate the first and third sends, so their stamps must be at least 200
  // apart.
  EXPECT_GE(third - first, 200);
  // sent runs from before the first send to just after the third, about 200 ms. A stamp taken at
  // the late read would add the further 150 ms sleep and exceed it. The +1 allows for rounding to
  // whole milliseconds.
  EXPECT_LE(third - first, sent + 1) << "the third line was stamped when read, not when it arrived";
  // The plain listing shows the newest entry without a stamp.
  EXPECT_EQ(control_->Command("log 1").front(), "LOG 3 B2:7SEGMENT:1:3");
}

TEST_F(PanelServerTest, MalformedCommandsAreCountedLoggedAndSurvived) {
  Start();
  auto client = Connect();
  client->Send("B9:CLEAR\r\nB2:LED:5:ON\r\nB2:7SEGMENT:1:12\n");  // no board, no LED 5, no CR
  // The explicit length of 12 keeps the leading NUL; built from the literal alone, the string
  // would end before it.
  client->Send(std::string("\0\xFF\x01garbage\r\n", 12));
  // Long enough to be refused as too long.
  std::string overlong(5000, 'x');
  overlong += "\r\n";
  client->Send(overlong);
  // A valid line after the bad ones shows the connection is still being parsed.
  client->Send("B2:7SEGMENT:1:118.02\r\n");
  ASSERT_EQ(control_->Final("wait 5000 digits 2 118.02"), "ok digits \"118.02\"");
  // There are five refusals: the three lines of the first write, the garbage and the overlong
  // line.
  EXPECT_EQ(control_->Final("malformed"), "ok 5");

  const auto log = control_->Command("log");
  // Six entries, the valid line last, plus the ok line with the count.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], "LOG 1 B9:CLEAR refused: line does not start with a board prefix B1 to B8 and \":\"");
  EXPECT_EQ(log[1], "LOG 2 B2:LED:5:ON refused: board 2 has no LED 5");
  EXPECT_EQ(log[2], "LOG 3 B2:7SEGMENT:1:12 refused: line does not end in CR LF");
  // Unprintable bytes are logged as \x escapes; only the start of the entry is checked.
  EXPECT_EQ(log[3].rfind("LOG 4 \\x00\\xFF\\x01garbage refused:", 0), 0u) << log[3];
  // The overlong line is logged as a placeholder, not as its 5000 bytes.
  EXPECT_EQ(log[4], "LOG 5 (overlong line) refused: line too long");
  EXPECT_EQ(log[5], "LOG 6 B2:7SEGMENT:1:118.02");
  EXPECT_EQ(log[6], "ok 6");
  // log 1 lists only the newest entry, and its ok line counts the entries listed.
  EXPECT_EQ(control_->Command("log 1"), (std::vector<std::string>{"LOG 6 B2:7SEGMENT:1:118.02", "ok 1"}));
  EXPECT_EQ(control_->Final("log clear"), "ok cleared");
  // After clearing, the listing is just the ok line with a count of 0.
  EXPECT_EQ(control_->Final("log"), "ok 0");

  // the client is still served
  client->Send("B5:RESEND\r\n");
  // Board 5's RESEND begins with switch 1, which is off.
  EXPECT_EQ(client->ReadLine(), "B5=SW:1:OFF\r");

  bool logged = false;
  // The refusal also reaches the server's own log callback, which quotes the refused line.
  for (const auto& line : ServerLog()) logged = logged || line.find("refused \"B2:LED:5:ON\"") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(PanelServerTest, ResendReportsTheCurrentSwitchPositions) {
  // Connector 4 gets type 5007, whose 12 switches the resend below walks through.
  Start("4=5007");
  auto client = Connect();
  // Switches 11 and 12 are positions of one selector, so pressing 12 first sends 11 off.
  EXPECT_EQ(control_->Final("press 4 12"), "ok sent B4=SW:11:OFF B4=SW:12:ON");
  EXPECT_EQ(client->ReadLine(), "B4=SW:11:OFF\r");
  EXPECT_EQ(client->ReadLine(), "B4=SW:12:ON\r");
  client->Send("B4:RESEND\r\n");
  std::vector<std::string> expected;
  for (int s = 1; s <= 12; ++s) expected.push_back("B4=SW:" + std::to_string(s) + (s == 12 ? ":ON\r" : ":OFF\r"));
  std::vector<std::string> lines;
  // value_or keeps the vector at the expected length when a read comes back empty, so the
  // comparison shows which line is missing.
  for (size_t i = 0; i < expected.size(); ++i) lines.push_back(client->ReadLine().value_or("(none)"));
  EXPECT_EQ(lines, expected);
}

TEST_F(PanelServerTest, ControlSwitchesAndEncodersReachTheClient) {
  Start();
  auto client = Connect();
  struct Case {
    const char* command;
    const char* answer;
    std::vector<std::string> lines;
  };
  // Each ok answer echoes what was sent, and the client must receive exactly those lines in that
  // order. turn repeats one step per count, and a negative count sends C instead of W. click sends
  // ON then OFF, command names are case-blind, and raw passes its text through.
  const Case cases[] = {
      {"press 2 1", "ok sent B2=SW:1:ON", {"B2=SW:1:ON\r"}},
      {"release 2 1", "ok sent B2=SW:1:OFF", {"B2=SW:1:OFF\r"}},
      {"toggle 3 2", "ok sent B3=SW:2:ON", {"B3=SW:2:ON\r"}},
      {"toggle 3 2", "ok sent B3=SW:2:OFF", {"B3=SW:2:OFF\r"}},
      {"click 1 4", "ok sent B1=SW:4:ON B1=SW:4:OFF", {"B1=SW:4:ON\r", "B1=SW:4:OFF\r"}},
      {"turn 1 2 3", "ok sent 3 x B1=EN:2:W", {"B1=EN:2:W\r", "B1=EN:2:W\r", "B1=EN:2:W\r"}},
      {"turn 2 1 -1", "ok sent B2=EN:1:C", {"B2=EN:1:C\r"}},
      {"TOGGLE 5 19", "ok sent B5=SW:17:OFF B5=SW:19:ON", {"B5=SW:17:OFF\r", "B5=SW:19:ON\r"}},
      {"raw B7=SW:1:ON", "ok sent B7=SW:1:ON", {"B7=SW:1:ON\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(control_->Final(c.command), c.answer);
    for (const auto& expected : c.lines) EXPECT_EQ(client->ReadLine(), expected);
  }
  // After the toggle to 19 on board 5, switch 17 is off and 19 is on, while positions 11 and 13
  // keep their power-up state.
  EXPECT_EQ(control_->Final("switches 5"), "ok 000000000010100000100");
}

TEST_F(PanelServerTest, ControlErrorsAreAnsweredAndChangeNothing) {
  Start();
  auto client = Connect();
  // Covers unknown commands, missing or out-of-range boards, switches, LEDs and digits, step
  // counts of 0 and 101 (while 3 and -1 are accepted), an unterminated quote, waits that cannot be
  // met or have a negative time, and bad plug arguments.
  const char* errors[] = {
      "frobnicate",      "press",          "press 9 1",   "press 6 1",          "press 2 3",
      "release 5 11",    "turn 5 1 1",     "turn 2 1 0",  "turn 2 1 101",       "turn 2 1 x",
      "digits 2 0 3",    "led 2 2",        "unplug 7",    "raw \"unterminated", "wait 10 log nothing",
      "wait 10 sunrise", "wait -1 client", "plug 9 5001", "plug 6 XYZ",
  };
  for (const char* command : errors) {
    SCOPED_TRACE(command);
    EXPECT_EQ(control_->Final(command).rfind("error ", 0), 0u);
  }
  // nothing was sent: the next line the client sees is the one we cause now
  EXPECT_EQ(control_->Final("press 2 2"), "ok sent B2=SW:2:ON");
  EXPECT_EQ(client->ReadLine(), "B2=SW:2:ON\r");
  // blank lines and comments are not answered
  EXPECT_EQ(control_->Command("\n# note\nstatus").size(), 1u);
}

TEST_F(PanelServerTest, ANewClientReplacesTheOldOne) {
  Start();
  auto first = Connect();
  // The second connection closes the first; only the newest client gets switch reports.
  auto second = Connect();
  EXPECT_TRUE(first->WaitForClose());
  EXPECT_EQ(control_->Final("press 2 1"), "ok sent B2=SW:1:ON");
  EXPECT_EQ(second->ReadLine(), "B2=SW:1:ON\r");
}

TEST_F(PanelServerTest, DisconnectAndAnnounceFromTheControlChannel) {
  Start("2=5006");
  // Without a client, announce fails, but press is still answered ok and says the line was not
  // sent.
  EXPECT_EQ(control_->Final("announce"), "error no client");
  EXPECT_EQ(control_->Final("press 2 1"), "ok not sent (no client): B2=SW:1:ON");
  std::vector<std::string> first;
  auto client = Connect(&first);

  EXPECT_EQ(control_->Final("announce"), "ok announced 1 boards");
  // A repeated announcement gives the same lines the client got when it connected.
  EXPECT_EQ(client->ReadUntil(IsState4), first);

  // A plugged board joins the layout and the next announcement.
  EXPECT_EQ(control_->Final("plug 7 5001 Spare"), "ok plugged 7 5001 Spare");
  EXPECT_EQ(control_->Final("announce"), "ok announced 2 boards");
  const auto again = client->ReadUntil(IsState4);
  EXPECT_NE(std::find(again.begin(), again.end(), "BOARD=7:5001:Spare:1.0\r"), again.end());

  EXPECT_EQ(control_->Final("disconnect"), "ok disconnected");
  EXPECT_TRUE(client->WaitForClose());
  // This wait answers once the server has dropped the client.
  EXPECT_EQ(control_->Final("wait 5000 noclient"), "ok no client");
  // The plugged board stays after the client is gone.
  EXPECT_EQ(control_->Final("status").rfind("ok client none boards 2", 0), 0u);
}

TEST_F(PanelServerTest, AWaitOnOneConnectionIsAnsweredByAChangeFromTheClient) {
  Start();
  // A second control connection, whose blocking wait runs on another thread while the test thread
  // connects the client.
  ControlClient waiter(*server_->ControlPort());
  std::string answer;
  std::thread waiting([&] { answer = waiter.Final("wait 5000 led 1 10 on"); });
  auto client = Connect();
  client->Send("B1:LED:10:ON\r\n");
  waiting.join();
  EXPECT_EQ(answer, "ok led on");
  // A wait that has been answered no longer counts among the waits that status reports.
  EXPECT_EQ(control_->Final("status").find("waits 0") != std::string::npos, true);
}

TEST_F(PanelServerTest, QuitStopsTheServer) {
  Start();
  auto client = Connect();
  // quit is answered first; then the client sees its connection end.
  EXPECT_EQ(control_->Final("quit"), "ok bye");
  EXPECT_TRUE(client->WaitForClose());
  thread_.join();  // the io_context ran out of work
}

}  // namespace
}  // namespace panels

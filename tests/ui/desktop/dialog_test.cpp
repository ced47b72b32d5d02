// The desktop message boxes and settings dialog in real windows on a private
// X server, driven from the keyboard as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/condition_waiter.h"
#include "test_support/xvfb.h"
#include "ui/desktop/port_text.h"
#include "ui/ui.h"

namespace {

using dialogs::DialogResult;
using dialogs::MessageButtons;
using dialogs::MessageIcon;
using dialogs::MessageResult;
using dialogs::SettingsValues;

// Each test gets a fresh desktop Ui, created with DISPLAY pointing at the suite's private server
// and ZEL_UI unset. It also gets a SettingsValues with host "zelnora-eth" and port 10346, which
// the settings dialog edits in place.
class DesktopUiTest : public ::testing::Test {
 protected:
  // One server for the suite: the toolkit keeps its connection to the first
  // display it opened for the life of the process.
  static void SetUpTestSuite() {
    // The server is made only when VirtualDisplay::Available() holds; otherwise `display` stays
    // null and every test skips in SetUp.
    if (test_support::VirtualDisplay::Available()) display = new test_support::VirtualDisplay();
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also covers the case where no server was made.
    delete display;
    display = nullptr;
  }

  void SetUp() override {
    if (!display) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup.sh)";
    // A server object whose Display() is empty failed to start, which is a failure rather than a
    // reason to skip.
    ASSERT_FALSE(display->Display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display->Display().c_str(), 1);
    ::unsetenv("ZEL_UI");
    // The headless choice depends on DISPLAY and ZEL_UI (see HeadlessChoiceTest), so both are set
    // before the Ui is created.
    ui = dialogs::CreateDesktopUi();
  }

  // Runs `show` here (windows belong to this thread) while `user` types.
  template <typename Result>
  Result WithUser(const std::function<Result()>& show, const std::function<void()>& user) {
    // The typing thread starts before show() so it can act while show() blocks in its window. It
    // is joined only after show() returns, so the user function must close the window itself.
    std::thread typing(user);
    Result result = show();
    typing.join();
    return result;
  }

  MessageResult Ask(const std::function<void()>& user) {
    return WithUser<MessageResult>(
        [&] {
          // The caption passed here becomes the window title, which the user function finds with
          // FocusWindow.
          return ui->MessageBox("Set the host name now?", "Zelnora Ethernet Radio", MessageButtons::YesNo,
                                MessageIcon::Question);
        },
        user);
  }

  DialogResult RunDialog(const std::function<void()>& user) {
    // The dialog edits `values` in place, so each test reads the outcome from the fixture's field
    // after RunDialog returns.
    return WithUser<DialogResult>([&] { return ui->RunSettingsDialog(values); }, user);
  }

  // A failed xdotool call is recorded as a test failure tagged with the keys, but the user
  // function goes on. The 20 ms delay spaces the keystrokes.
  void Key(const std::string& keys) { EXPECT_TRUE(display->Xdotool("key --delay 20 " + keys)) << keys; }
  // The text is wrapped in single quotes so that its spaces stay inside one xdotool argument.
  void Type(const std::string& text) { EXPECT_TRUE(display->Xdotool("type --delay 20 '" + text + "'")) << text; }

  // The pointer is shared by every test of the suite and is owned by SetUpTestSuite and
  // TearDownTestSuite.
  static inline test_support::VirtualDisplay* display = nullptr;
  std::unique_ptr<dialogs::Ui> ui;
  SettingsValues values{"zelnora-eth", 10346, false, false, true, false, {}};
};

// For a Yes/No question, Return picks Yes and Escape gives No, in two separate boxes shown one
// after the other.
TEST_F(DesktopUiTest, QuestionTitledByItsCaptionReturnIsYesEscapeIsNo) {
  EXPECT_EQ(Ask([&] {
              ASSERT_TRUE(display->FocusWindow("Zelnora Ethernet Radio"));
              Key("Return");
            }),
            MessageResult::Yes);
  EXPECT_EQ(Ask([&] {
              ASSERT_TRUE(display->FocusWindow("Zelnora Ethernet Radio"));
              Key("Escape");
            }),
            MessageResult::No);
}

TEST_F(DesktopUiTest, NoticeClosesWithReturnOrEscape) {
  // A box with only an Ok button answers Ok whichever of the two keys closes it.
  for (const char* key : {"Return", "Escape"}) {
    auto result = WithUser<MessageResult>(
        [&] { return ui->MessageBox("Unable to open", "SimConnect Module", MessageButtons::Ok, MessageIcon::Error); },
        [&] {
          ASSERT_TRUE(display->FocusWindow("SimConnect Module"));
          Key(key);
        });
    EXPECT_EQ(result, MessageResult::Ok) << key;
  }
}

TEST_F(DesktopUiTest, DialogStartsInTheHostFieldTabMovesAndReturnConfirms) {
  auto result = RunDialog([&] {
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    // The dialog opens with focus in the host field; ctrl+a selects its text so that typing
    // replaces "zelnora-eth" rather than appending to it.
    Key("ctrl+a");
    Type("panel.local");
    Key("Tab");  // to the port, whose text is selected
    Type("10400");
    Key("Tab space");      // Debug on
    Key("Tab Tab space");  // past "Exit on Sim Connect Error"; message box off
    Key("Return");
  });
  EXPECT_EQ(result, DialogResult::Ok);
  EXPECT_EQ(values.hostname, "panel.local");
  EXPECT_EQ(values.port, 10400);
  EXPECT_TRUE(values.debug);
  EXPECT_FALSE(values.exitOnConnectError);
  EXPECT_FALSE(values.showMsgNoControllers);
}

TEST_F(DesktopUiTest, EscapeCancelsAndKeepsTheValues) {
  auto result = RunDialog([&] {
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    Type("typed but cancelled");
    Key("Escape");
  });
  EXPECT_EQ(result, DialogResult::Cancel);
  EXPECT_EQ(values.hostname, "zelnora-eth");
  EXPECT_EQ(values.port, 10346);
}

TEST_F(DesktopUiTest, BadPortKeepsTheDialogOpenWithAMessage) {
  auto result = RunDialog([&] {
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    // Each text is refused for a different reason, matching PortTextTest: "abc" is not a number,
    // "70000" is above 65535 and "0" is below 1.
    for (const char* bad : {"abc", "70000", "0"}) {
      // Tab from the host field selects the port text, so each Type replaces the previous bad
      // entry.
      Key("Tab");
      Type(bad);
      Key("Return");
      ASSERT_TRUE(display->FocusWindow("Invalid port")) << bad;
      Key("Return");  // dismiss the message
      // The check waits for the message to be gone before looking for the settings window, so the
      // two windows are never mistaken for each other.
      EXPECT_TRUE(test_support::WaitFor([&] { return !display->HasWindow("Invalid port"); })) << bad;
      EXPECT_TRUE(display->HasWindow("Settings...")) << bad;
      ASSERT_TRUE(display->FocusWindow("Settings..."));
      Key("shift+Tab");  // back to the host field, so the next Tab selects the port again
    }
    // 65535, the highest accepted port, ends the loop and is stored.
    Key("Tab");
    Type("65535");
    Key("Return");
  });
  EXPECT_EQ(result, DialogResult::Ok);
  EXPECT_EQ(values.port, 65535);
}

// Stands in for the controller test: records what it was asked and answers
// when told to, or waits until the dialog stops it.
class FakeTest {
 public:
  // Each call records "host:port" and then blocks for up to 30 s until Answer() grants a credit or
  // the dialog requests stop. A stopped call counts in `stopped` and reports nothing; an answered
  // call uses up one credit and reports a line. The subscription's empty Update wakes the WaitFor
  // so it rechecks stop->IsRequested().
  dialogs::ConnectionTest Callback() {
    return [this](const std::string& host, int port, const std::shared_ptr<platform::QuitSignal>& stop,
                  const dialogs::ConnectionTestReport& report) {
      // The fake outlives the dialog, so a late wake-up still finds it.
      platform::QuitSignal::Subscription wake = platform::QuitSignal::Subscribe(stop, [this] { calls_.Update([] {}); });
      calls_.Update([&] { asked.push_back(host + ":" + std::to_string(port)); });
      // Stop wins over an answer: if both arrive, the call counts as stopped and keeps its credit.
      const bool answered =
          calls_.WaitFor([&] { return answers > 0 || stop->IsRequested(); }, std::chrono::seconds(30)) &&
          !stop->IsRequested();
      if (!answered) {
        calls_.Update([&] { ++stopped; });
        return;
      }
      calls_.Update([&] { --answers; });
      report("Connected to " + host + ".");
    };
  }
  // Credits add up, so an Answer given before the call starts waiting is not lost.
  void Answer() {
    calls_.Update([&] { ++answers; });
  }
  bool WaitAsked(std::size_t count) {
    // This waits with ConditionWaiter's default timeout and returns false if fewer than `count`
    // calls have arrived by then.
    return calls_.WaitFor([&] { return asked.size() >= count; });
  }
  // Read runs `read` under the lock of calls_, so asked, answers and stopped can be read while the
  // callback runs.
  template <class Reader>
  auto Read(Reader read) {
    return calls_.Read(read);
  }

  std::vector<std::string> asked;  // under calls_
  int answers = 0;                 // under calls_
  int stopped = 0;                 // under calls_

 private:
  // Guards the three public fields above; every access to them goes through Update, WaitFor or
  // Read.
  ConditionWaiter calls_;
};

TEST_F(DesktopUiTest, TestButtonTriesTheTypedHostAndPortAndStoresNothing) {
  FakeTest fake;
  values.testConnection = fake.Callback();
  auto result = RunDialog([&] {
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    Key("ctrl+a");
    Type("panel.local");
    Key("Tab");
    Type("10400");
    Key("alt+t");
    // The second alt+t must land while the first test is still blocked in the callback, so the
    // test waits until that call has been recorded.
    ASSERT_TRUE(fake.WaitAsked(1));
    Key("alt+t");  // ignored while the first test runs
    fake.Answer();
    // Usable again once the answer is in.
    EXPECT_TRUE(test_support::WaitFor([&] {
      // The key is sent again on each poll because the button may not accept it right after the
      // answer arrives; the WaitFor ends once a second call has been recorded.
      Key("alt+t");
      return fake.Read([&] { return fake.asked.size() >= 2; });
    }));
    // This answers the second call, so it ends with a report rather than being stopped by Escape.
    fake.Answer();
    Key("Escape");
  });
  EXPECT_EQ(result, DialogResult::Cancel);
  EXPECT_EQ(fake.Read([&] { return fake.asked; }),
            (std::vector<std::string>{"panel.local:10400", "panel.local:10400"}));
  EXPECT_EQ(values.hostname, "zelnora-eth");  // tested, not taken
  EXPECT_EQ(values.port, 10346);
}

TEST_F(DesktopUiTest, ClosingTheDialogStopsARunningTest) {
  FakeTest fake;
  values.testConnection = fake.Callback();
  auto result = RunDialog([&] {
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    Key("alt+t");
    ASSERT_TRUE(fake.WaitAsked(1));
    // Return confirms the dialog while the fake is still waiting for an answer, so the dialog has
    // to stop the call. The test checks this through stopped == 1.
    Key("Return");
  });
  EXPECT_EQ(result, DialogResult::Ok);
  // The dialog returned only after its test had stopped.
  EXPECT_EQ(fake.Read([&] { return fake.stopped; }), 1);
}

TEST_F(DesktopUiTest, BadPortIsRefusedBeforeATest) {
  FakeTest fake;
  values.testConnection = fake.Callback();
  auto result = RunDialog([&] {
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    Key("Tab");
    Type("abc");
    Key("alt+t");
    // The port check shows its message before any connection test, so the callback is never run
    // and `asked` stays empty.
    ASSERT_TRUE(display->FocusWindow("Invalid port"));
    Key("Return");
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    Key("Escape");
  });
  EXPECT_EQ(result, DialogResult::Cancel);
  EXPECT_TRUE(fake.Read([&] { return fake.asked.empty(); }));
}

TEST(PortTextTest, OnlyWholeNumbersFromOneTo65535) {
  struct Case {
    const char* text;
    // Each case's expected port, where 0 means the text must be refused.
    int port;  // 0: refused
  } const cases[] = {{"1", 1}, {"65535", 65535}, {" 80 ", 80}, {"0", 0},  {"65536", 0}, {"70000", 0},
                     {"", 0},  {"abc", 0},       {"12a", 0},   {"-5", 0}, {"+5", 0},    {"99999999999999", 0}};
  for (const auto& c : cases) {
    // The port starts at -1; its value is compared only for texts that are accepted.
    int port = -1;
    // CheckPortText returns an error text, which is empty when the port is accepted.
    const bool refused = !dialogs::CheckPortText(c.text, port).empty();
    EXPECT_EQ(refused, c.port == 0) << c.text;
    if (!refused) {
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST(HeadlessChoiceTest, NoDisplayOrAskedForGivesTheHeadlessUi) {
  // Two cases, with no server needed: no DISPLAY at all, and a DISPLAY together with
  // ZEL_UI=headless. Both must give a Ui that answers CannotShow.
  for (auto [display, choice] : {std::pair<const char*, const char*>{nullptr, nullptr}, {":0", "headless"}}) {
    if (display)
      ::setenv("DISPLAY", display, 1);
    else
      ::unsetenv("DISPLAY");
    if (choice)
      ::setenv("ZEL_UI", choice, 1);
    else
      ::unsetenv("ZEL_UI");
    SettingsValues values;
    EXPECT_EQ(dialogs::CreateDesktopUi()->RunSettingsDialog(values), DialogResult::CannotShow);
  }
  ::unsetenv("ZEL_UI");
}

}  // namespace

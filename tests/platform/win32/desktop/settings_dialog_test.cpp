// The native settings dialog and message boxes, driven as a user would: type
// into the fields, press the buttons. They need a desktop (Xvfb under Wine);
// without one the dialog cannot be shown, which is checked instead.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "controller/ZelnoraConnectionTest.h"
#include "resources/resource_ids.h"
#include "sim/ControllerTestWords.h"
#include "ui/ui.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <windows.h>

// Ours are the plain names, which the headers make macros.
#undef FindWindow
#undef MessageBox

namespace {

using dialogs::DialogResult;
using dialogs::SettingsValues;

bool HaveDesktop() {
  HWND probe = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) return false;
  ::DestroyWindow(probe);
  return true;
}

// The top-level window of that class and title once it is shown (10 s at
// most). A dialog exists before its initialisation has filled its fields; it
// is shown only after, so a user never types into it earlier.
HWND WaitForWindow(const char* windowClass, const char* title) {
  for (int i = 0; i < 500; ++i) {
    HWND found = ::FindWindowA(windowClass, title);
    if (found && ::IsWindowVisible(found)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

// Plays the user on another thread while the dialog runs modally on this one.
class User {
 public:
  explicit User(std::function<void()> actions) : thread_(std::move(actions)) {}
  ~User() { thread_.join(); }

 private:
  std::thread thread_;
};

// The dialog window (a box, say) that `owner` owns, once it exists (10 s at most).
HWND WaitForOwnedDialog(HWND owner) {
  for (int i = 0; i < 500; ++i) {
    for (HWND candidate = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr); candidate != nullptr;
         candidate = ::FindWindowExA(nullptr, candidate, "#32770", nullptr)) {
      if (::GetWindow(candidate, GW_OWNER) == owner && ::IsWindowVisible(candidate)) return candidate;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

// Cancels the dialog when the user's actions end early, so that a failed
// check never leaves the test waiting for it.
struct CancelOnExit {
  HWND dialog;
  ~CancelOnExit() {
    if (::IsWindow(dialog)) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
};

std::string Text(HWND dialog, int id) {
  char text[300] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDesktop()) GTEST_SKIP() << "no desktop";
    ui = dialogs::CreateDesktopUi();
  }
  std::unique_ptr<dialogs::Ui> ui;
};

TEST_F(SettingsDialog, ShowsTheValuesAndReturnsWhatWasTyped) {
  SettingsValues values{"zelnora-01", 10346, false, true, false, false, {}};
  std::string shownHost;
  std::string shownPort;
  bool shownExit = false;
  DialogResult result;
  {
    User user([&] {
      HWND dialog = WaitForWindow("#32770", "Settings...");
      ASSERT_NE(dialog, nullptr);
      CancelOnExit cancel{dialog};
      shownHost = Text(dialog, IDC_SETTINGS_HOSTNAME);
      shownPort = Text(dialog, IDC_SETTINGS_PORT);
      shownExit = ::IsDlgButtonChecked(dialog, IDC_SETTINGS_EXIT_ON_CONNECT_ERROR) == BST_CHECKED;
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_HOSTNAME, "192.168.7.20");
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_PORT, "4000");
      ::SendMessageA(::GetDlgItem(dialog, IDC_SETTINGS_DEBUG), BM_CLICK, 0, 0);
      ::SendMessageA(::GetDlgItem(dialog, IDC_SETTINGS_SHOW_MSG_NO_CONTROLLERS), BM_CLICK, 0, 0);
      ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    result = ui->RunSettingsDialog(values);
  }
  EXPECT_EQ(result, DialogResult::Ok);
  EXPECT_EQ(shownHost, "zelnora-01");
  EXPECT_EQ(shownPort, "10346");
  EXPECT_TRUE(shownExit);
  EXPECT_EQ(values.hostname, "192.168.7.20");
  EXPECT_EQ(values.port, 4000);
  EXPECT_TRUE(values.debug);
  EXPECT_TRUE(values.exitOnConnectError);
  EXPECT_TRUE(values.showMsgNoControllers);
}

// "Reset radio assignments" marks the reset for OK, says so, and cannot be
// pressed twice; Cancel forgets it.
TEST_F(SettingsDialog, ResetRadioAssignmentsIsCarriedByOkOnly) {
  const struct {
    int closedWith;
    DialogResult result;
    bool reset;
  } cases[] = {{IDOK, DialogResult::Ok, true}, {IDCANCEL, DialogResult::Cancel, false}};
  for (const auto& c : cases) {
    SettingsValues values{"zelnora-01", 10346, false, false, false, false, {}};
    std::string note;
    bool enabledAfter = true;
    DialogResult result;
    {
      User user([&] {
        HWND dialog = WaitForWindow("#32770", "Settings...");
        ASSERT_NE(dialog, nullptr);
        CancelOnExit cancel{dialog};
        ::SendMessageA(::GetDlgItem(dialog, IDC_SETTINGS_RESET_RADIOS), BM_CLICK, 0, 0);
        note = Text(dialog, IDC_SETTINGS_TEST_RESULT);
        enabledAfter = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_SETTINGS_RESET_RADIOS)) != FALSE;
        ::SendMessageA(::GetDlgItem(dialog, c.closedWith), BM_CLICK, 0, 0);
      });
      result = ui->RunSettingsDialog(values);
    }
    EXPECT_EQ(result, c.result) << c.closedWith;
    EXPECT_EQ(values.resetRadioAssignments, c.reset) << c.closedWith;
    EXPECT_NE(note.find("asked for it again"), std::string::npos) << note;
    EXPECT_FALSE(enabledAfter);
  }
}

TEST_F(SettingsDialog, APortThatIsNoNumberKeepsTheDialogOpen) {
  SettingsValues values{"zelnora-01", 10346, false, false, false, false, {}};
  std::atomic<bool> complained{false};
  DialogResult result;
  {
    User user([&] {
      HWND dialog = WaitForWindow("#32770", "Settings...");
      ASSERT_NE(dialog, nullptr);
      CancelOnExit cancel{dialog};
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_PORT, "ten");
      ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      // The complaint comes in a box of its own, owned by the dialog, which stays.
      HWND box = WaitForOwnedDialog(dialog);
      ASSERT_NE(box, nullptr);
      complained = true;
      ::PostMessageA(box, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(::IsWindow(dialog));
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_PORT, "10");
      ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    result = ui->RunSettingsDialog(values);
  }
  EXPECT_TRUE(complained);
  EXPECT_EQ(result, DialogResult::Cancel);
  EXPECT_EQ(values.port, 10346);  // cancelled: nothing taken
}

TEST_F(SettingsDialog, IsOwnedByTheSimulatorsMainWindow) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = ::DefWindowProcA;
  windowClass.hInstance = ::GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "FS98MAIN";
  ::RegisterClassA(&windowClass);
  HWND simulator = ::CreateWindowExA(0, "FS98MAIN", "Simulator", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                     windowClass.hInstance, nullptr);
  ASSERT_NE(simulator, nullptr);
  EXPECT_TRUE(ui->FindWindow("FS98MAIN"));
  SettingsValues values;
  HWND owner = nullptr;
  {
    User user([&] {
      HWND dialog = WaitForWindow("#32770", "Settings...");
      ASSERT_NE(dialog, nullptr);
      CancelOnExit cancel{dialog};
      owner = ::GetWindow(dialog, GW_OWNER);
    });
    EXPECT_EQ(ui->RunSettingsDialog(values), DialogResult::Cancel);
  }
  EXPECT_EQ(owner, simulator);
  ::DestroyWindow(simulator);
  EXPECT_FALSE(ui->FindWindow("FS98MAIN"));
}

// The program's test: a trial connection, told in words.
dialogs::ConnectionTest ControllerTest() {
  return [](const std::string& host, int port, const std::shared_ptr<platform::QuitSignal>& stop,
            const dialogs::ConnectionTestReport& report) {
    CZelnoraConnectionTest test;
    const ZelnoraTestResult result = test.Run(host, port, stop);
    if (result.outcome != ZelnoraTestResult::Outcome::kStopped) report(DescribeControllerTest(result, host, port));
  };
}

// A controller on loopback that announces one board to whoever connects.
class AnnouncingController {
 public:
  AnnouncingController() {
    thread_ = std::thread([this] {
      asio::ip::tcp::socket peer(io_);
      std::error_code error;
      acceptor_.accept(peer, error);
      if (error) return;
      asio::write(peer, asio::buffer(std::string("NAME=Test\r\nSTATE=2\r\nBOARD=1:5002:MultiCOM:1.0\r\nSTATE=4\r\n")),
                  error);
      char byte = 0;
      peer.read_some(asio::buffer(&byte, 1), error);  // until the trial hangs up
    });
  }
  ~AnnouncingController() {
    std::error_code ignored;
    acceptor_.close(ignored);
    thread_.join();
  }
  int Port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  std::thread thread_;
};

int UnusedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

// The test's answer once it has come: neither the hint, the waiting text nor
// `previous` (10 s at most).
std::string WaitForTestResult(HWND dialog, const std::string& previous = "") {
  for (int i = 0; i < 500; ++i) {
    const std::string text = Text(dialog, IDC_SETTINGS_TEST_RESULT);
    if (text.rfind("Testing ", 0) != 0 && text.rfind("Test tries", 0) != 0 && text != previous) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Text(dialog, IDC_SETTINGS_TEST_RESULT);
}

TEST_F(SettingsDialog, TestSaysWhetherTheControllerAnswersAndStoresNothing) {
  AnnouncingController controller;
  const int refusing = UnusedPort();
  SettingsValues values{"zelnora-01", 10346, false, false, false, false, ControllerTest()};
  std::string refused;
  std::string connected;
  std::string hint;
  DialogResult result;
  {
    User user([&] {
      HWND dialog = WaitForWindow("#32770", "Settings...");
      ASSERT_NE(dialog, nullptr);
      CancelOnExit cancel{dialog};
      hint = Text(dialog, IDC_SETTINGS_TEST_RESULT);
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_HOSTNAME, "127.0.0.1");
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_PORT, std::to_string(refusing).c_str());
      ::PostMessageA(dialog, WM_COMMAND, IDC_SETTINGS_TEST, 0);
      refused = WaitForTestResult(dialog);
      // The button is usable again once the test has ended.
      for (int i = 0; i < 500 && !::IsWindowEnabled(::GetDlgItem(dialog, IDC_SETTINGS_TEST)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_PORT, std::to_string(controller.Port()).c_str());
      ::PostMessageA(dialog, WM_COMMAND, IDC_SETTINGS_TEST, 0);
      connected = WaitForTestResult(dialog, refused);
      ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    result = ui->RunSettingsDialog(values);
  }
  EXPECT_EQ(result, DialogResult::Cancel);
  EXPECT_EQ(hint, "Test tries the host and port above without saving them.");
  EXPECT_EQ(refused, "Refused: nothing at 127.0.0.1 accepts connections on port " + std::to_string(refusing) + ".");
  EXPECT_EQ(connected, "Connected to 127.0.0.1 port " + std::to_string(controller.Port()) +
                           ".\r\nThe controller announced 1 board: multi-COM panel (connector 1).");
  EXPECT_EQ(values.hostname, "zelnora-01");
  EXPECT_EQ(values.port, 10346);
}

TEST(SettingsDialogHeadless, WithoutADesktopItCannotBeShownAndBoxesReturnAtOnce) {
  if (HaveDesktop()) GTEST_SKIP() << "a desktop is there";
  auto ui = dialogs::CreateDesktopUi();
  SettingsValues values;
  EXPECT_EQ(ui->RunSettingsDialog(values), DialogResult::CannotShow);
  EXPECT_EQ(ui->MessageBox("text", "caption", dialogs::MessageButtons::YesNo, dialogs::MessageIcon::Question),
            dialogs::MessageResult::No);
}

}  // namespace

// The notification-area icon as a user meets it: found in the desktop's
// notification area (under Wine on a virtual display, Wine's own "Wine
// System Tray" window), right-clicked with the mouse, an item of its menu
// clicked. First the icon alone with a test owner, then the program itself,
// whose "Settings..." opens the settings dialog and whose "Exit" ends it.
// Without a desktop nothing can be shown or clicked: skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_annotations.h"
#include "platform/tray_icon.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

namespace {

namespace fs = std::filesystem;
using platform::TrayCommand;
using Clock = std::chrono::steady_clock;

bool HaveDesktop() {
  HWND probe = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) return false;
  ::DestroyWindow(probe);
  return true;
}

// Looks every 20 ms until `done` (20 s at most); whether it came.
bool WaitFor(const std::function<bool()>& done) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

HWND WaitForWindow(const std::function<HWND()>& find) {
  HWND found = nullptr;
  WaitFor([&] { return (found = find()) != nullptr; });
  return found;
}

HWND Visible(HWND window) { return window != nullptr && ::IsWindowVisible(window) ? window : nullptr; }

// The notification area with at least one icon in it: Wine shows its tray
// window only then.
HWND WaitForTray() {
  return WaitForWindow([] { return Visible(::FindWindowA(nullptr, "Wine System Tray")); });
}

// An open menu (popup menus have their own window class).
HWND WaitForMenu() {
  return WaitForWindow([] { return Visible(::FindWindowA("#32768", nullptr)); });
}

bool WaitUntilGone(HWND window) {
  return WaitFor([window] { return !::IsWindow(window); });
}

void Click(POINT at, bool right) {
  ::SetCursorPos(at.x, at.y);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  ::SendInput(2, inputs, sizeof(INPUT));
}

// Right-clicks the first icon of the tray and returns the menu that opens.
HWND OpenMenu(HWND tray) {
  RECT area{};
  ::GetClientRect(tray, &area);
  // The first icon's middle: icons are square, side by side from the left.
  POINT icon{(area.bottom - area.top) / 2, (area.bottom - area.top) / 2};
  ::ClientToScreen(tray, &icon);
  Click(icon, true);
  return WaitForMenu();
}

void ClickMiddle(const RECT& rect) { Click(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, false); }

// Clicks the item at `position` of an open menu of this process.
void ChooseItem(HWND menuWindow, int position) {
  const auto menu = reinterpret_cast<HMENU>(::SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
  RECT item{};
  ASSERT_TRUE(::GetMenuItemRect(menuWindow, menu, static_cast<UINT>(position), &item)) << position;
  ClickMiddle(item);
}

// Another process's menu tells nothing of its items: its first or last is
// clicked 10 pixels inside the frame (an item is some 18 high).
void ChooseFirstOrLast(HWND menuWindow, bool first) {
  RECT frame{};
  ::GetWindowRect(menuWindow, &frame);
  Click(POINT{(frame.left + frame.right) / 2, first ? frame.top + 10 : frame.bottom - 10}, false);
}

// The menu's items as the icon's owner receives them.
class Owner {
 public:
  std::function<void(TrayCommand)> Callback() {
    return [this](TrayCommand command) {
      {
        platform::MutexLock guard(&lock_);
        commands_.push_back(command);
      }
      changed_.SignalAll();
    };
  }
  // The commands once `count` have come (20 s at most).
  std::vector<TrayCommand> WaitFor(std::size_t count) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    platform::MutexLock guard(&lock_);
    while (commands_.size() < count && changed_.WaitUntil(&lock_, deadline)) {
    }
    return commands_;
  }
  void Clear() {
    platform::MutexLock guard(&lock_);
    commands_.clear();
  }

 private:
  platform::Mutex lock_;
  platform::CondVar changed_;
  std::vector<TrayCommand> commands_ GUARDED_BY(lock_);
};

class TrayIconOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDesktop()) GTEST_SKIP() << "no desktop";
  }
};

// Each item, clicked, hands its own command to the owner, once: the shell's
// WM_RBUTTONUP and WM_CONTEXTMENU for one right click open one menu.
TEST_F(TrayIconOnTheDesktop, EachMenuItemHandsItsCommandToTheOwnerOnce) {
  Owner owner;
  const std::unique_ptr<platform::TrayIcon> icon =
      platform::TrayIcon::Create("Zelnora Ethernet Radios\nSimulator: not connected", owner.Callback());
  ASSERT_NE(icon, nullptr);
  HWND tray = WaitForTray();
  ASSERT_NE(tray, nullptr);
  const struct {
    int item;
    TrayCommand command;
  } cases[] = {
      {0, TrayCommand::kSettings}, {1, TrayCommand::kReloadController}, {2, TrayCommand::kResetRadios},
      {3, TrayCommand::kAbout},    {4, TrayCommand::kOpenLogFolder},    {6, TrayCommand::kExit},  // 5: a line
  };
  for (const auto& c : cases) {
    owner.Clear();
    HWND menu = OpenMenu(tray);
    ASSERT_NE(menu, nullptr) << c.item;
    ASSERT_NO_FATAL_FAILURE(ChooseItem(menu, c.item));
    EXPECT_EQ(owner.WaitFor(1), std::vector<TrayCommand>{c.command}) << c.item;
    ASSERT_TRUE(WaitUntilGone(menu)) << c.item;
    // A second menu would open now, on the icon's thread, after the first.
    HWND iconWindow = ::FindWindowA("ZelnoraEthernetRadiosTrayIcon", nullptr);
    ASSERT_NE(iconWindow, nullptr);
    ::SendMessageA(iconWindow, WM_NULL, 0, 0);
    EXPECT_EQ(Visible(::FindWindowA("#32768", nullptr)), nullptr) << c.item;
    if (HWND second = Visible(::FindWindowA("#32768", nullptr))) ::PostMessageA(second, WM_KEYDOWN, VK_ESCAPE, 0);
  }
}

// The program, as a user of a simulator without menus would reach its
// settings: icon, "Settings...", the dialog, Cancel; then "Exit".
std::string DosPath(const std::string& path) {
  using ToDos = WCHAR*(CDECL*)(const char*);
  // Wine's own export: through void*, as a FARPROC takes no arguments.
  const auto toDos = reinterpret_cast<ToDos>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
  if (path.empty() || path[0] != '/' || toDos == nullptr) return path;
  WCHAR* wide = toDos(path.c_str());
  if (wide == nullptr) return path;
  const std::string dos = fs::path(wide).string();
  ::HeapFree(::GetProcessHeap(), 0, wide);
  return dos;
}

// Restores a file's content (or its absence) when the test ends.
class FileKeeper {
 public:
  explicit FileKeeper(fs::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    if (in) content_ = std::string(std::istreambuf_iterator<char>(in), {});
  }
  ~FileKeeper() {
    std::error_code ignored;
    if (!content_) {
      fs::remove(file_, ignored);
      return;
    }
    std::ofstream(file_, std::ios::binary) << *content_;
  }

 private:
  fs::path file_;
  std::optional<std::string> content_;
};

fs::path RoamingFolder() {
  char folder[MAX_PATH] = {};
  return SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, folder)) ? fs::path(folder) : fs::path();
}

// The top-level window of `process` with that class and title, once shown.
HWND WaitForWindowOf(DWORD process, const char* windowClass, const char* title) {
  return WaitForWindow([=]() -> HWND {
    for (HWND window = ::FindWindowExA(nullptr, nullptr, windowClass, title); window != nullptr;
         window = ::FindWindowExA(nullptr, window, windowClass, title)) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(window, &owner);
      if (owner == process && ::IsWindowVisible(window)) return window;
    }
    return nullptr;
  });
}

class Program {
 public:
  explicit Program(const fs::path& folder) {
    std::string command(1, '"');
    command.append(DosPath(ZEL_PROGRAM_PATH)).push_back('"');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const std::string where = folder.string();
    started_ = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, where.c_str(), &startup,
                                &info_) != FALSE;
  }
  ~Program() {
    if (!started_) return;
    if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(info_.hProcess, 99);
    ::WaitForSingleObject(info_.hProcess, INFINITE);
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
  }
  bool Started() const { return started_; }
  DWORD Id() const { return info_.dwProcessId; }
  // Its exit status once it has ended (20 s at most).
  std::optional<DWORD> Wait() const {
    if (::WaitForSingleObject(info_.hProcess, 20000) != WAIT_OBJECT_0) return std::nullopt;
    DWORD status = 0;
    ::GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

TEST_F(TrayIconOnTheDesktop, TheProgramsSettingsItemOpensTheSettingsDialogAndExitEndsIt) {
  const fs::path roaming = RoamingFolder();
  ASSERT_FALSE(roaming.empty());
  const fs::path data = roaming / "Halvardi Limited" / "SimConnect Modules";
  fs::create_directories(data);
  FileKeeper ini(data / "Zelnora Ethernet Radios.ini");
  // A controller is set, so nothing asks for one; no simulator answers, so
  // the program waits for one and meanwhile does what its icon asks.
  std::ofstream(data / "Zelnora Ethernet Radios.ini")
      << "[Config]\r\nDebug=0\r\nExitOnConnectError=0\r\nShowMsgNoControllers=0\r\nHostname=127.0.0.1\r\nPort=9\r\n";
  const fs::path folder = fs::temp_directory_path() / ("zelnora-tray-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(folder);
  std::ofstream(folder / "SimConnect.cfg") << "[SimConnect]\r\nProtocol=IPv4\r\nAddress=127.0.0.1\r\nPort=9\r\n";

  std::optional<DWORD> status;
  {
    Program program(folder);
    ASSERT_TRUE(program.Started()) << ZEL_PROGRAM_PATH;
    HWND tray = WaitForTray();
    ASSERT_NE(tray, nullptr);

    HWND menu = OpenMenu(tray);
    ASSERT_NE(menu, nullptr);
    ChooseFirstOrLast(menu, true);  // Settings...
    HWND dialog = WaitForWindowOf(program.Id(), "#32770", "Settings...");
    ASSERT_NE(dialog, nullptr);
    RECT cancel{};
    ::GetWindowRect(::GetDlgItem(dialog, IDCANCEL), &cancel);
    ClickMiddle(cancel);
    ASSERT_TRUE(WaitUntilGone(dialog));

    menu = OpenMenu(tray);
    ASSERT_NE(menu, nullptr);
    ChooseFirstOrLast(menu, false);  // Exit
    status = program.Wait();
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  ASSERT_TRUE(status.has_value()) << "Exit did not end the program";
  EXPECT_EQ(*status, 0u);
}

}  // namespace

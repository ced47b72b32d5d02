#include "platform/tray_icon.h"

#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <windowsx.h>

#include <optional>
#include <thread>
#include <utility>

#include "platform/thread_annotations.h"

namespace platform {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;  // from the notification area
constexpr UINT kNews = WM_APP + 2;         // a tip or balloon waits
constexpr UINT kIconId = 1;
constexpr wchar_t kClassName[] = L"ZelnoraEthernetRadiosTrayIcon";

struct MenuEntry {
  TrayCommand command;
  const wchar_t* label;
};
constexpr MenuEntry kMenu[] = {
    {TrayCommand::kSettings, L"&Settings..."},
    {TrayCommand::kReloadController, L"&Reload controller"},
    {TrayCommand::kResetRadios, L"Reset radio &assignments"},
    {TrayCommand::kAbout, L"A&bout"},
    {TrayCommand::kOpenLogFolder, L"Open &log folder"},
    {TrayCommand::kExit, L"E&xit"},
};

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Copies `text` into a fixed field, cut to fit with its terminating zero.
template <std::size_t N>
void CopyInto(wchar_t (&field)[N], const std::string& text) {
  const std::wstring wide = Wide(text);
  const std::size_t count = wide.size() < N - 1 ? wide.size() : N - 1;
  wide.copy(field, count);
  field[count] = L'\0';
}

class Win32TrayIcon final : public TrayIcon {
 public:
  Win32TrayIcon(const std::string& tip, std::function<void(TrayCommand)> onCommand)
      : onCommand_(std::move(onCommand)), tip_(tip) {
    thread_ = std::thread([this] { Main(); });
    MutexLock guard(&lock_);
    while (!started_) ready_.Wait(&lock_);
  }

  ~Win32TrayIcon() override {
    const HWND window = Window();
    if (window != nullptr) ::PostMessageW(window, WM_CLOSE, 0, 0);
    thread_.join();
  }

  bool Shown() const { return Window() != nullptr; }

  void SetTip(const std::string& tip) override {
    {
      MutexLock guard(&lock_);
      tip_ = tip;
      tipDue_ = true;
    }
    Wake();
  }

  void ShowBalloon(const std::string& title, const std::string& text) override {
    {
      MutexLock guard(&lock_);
      balloon_ = std::make_pair(title, text);
    }
    Wake();
  }

 private:
  HWND Window() const {
    MutexLock guard(&lock_);
    return window_;
  }
  // A post, which never waits, after the lock is let go.
  void Wake() {
    const HWND window = Window();
    if (window != nullptr) ::PostMessageW(window, kNews, 0, 0);
  }

  void Main() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32TrayIcon::Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);  // already there for a second icon: no harm
    // A hidden top-level window: the notification area sends it the icon's
    // mouse messages, and it receives "TaskbarCreated" after a shell restart.
    const HWND window = ::CreateWindowExW(0, kClassName, L"Zelnora Ethernet Radios", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                          nullptr, instance, this);
    const bool added = window != nullptr && Add(window);
    if (window != nullptr && !added) ::DestroyWindow(window);
    {
      MutexLock guard(&lock_);
      window_ = added ? window : nullptr;
      started_ = true;
    }
    ready_.SignalAll();
    if (!added) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  NOTIFYICONDATAW IconData(HWND window) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    return data;
  }

  // Icon thread.
  bool Add(HWND window) {
    NOTIFYICONDATAW data = IconData(window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    {
      MutexLock guard(&lock_);
      CopyInto(data.szTip, tip_);
      tipDue_ = false;
    }
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    // A shell that takes version 4 follows a right click's WM_RBUTTONUP with
    // WM_CONTEXTMENU (which the keyboard sends too), with the place for the
    // menu: the menu answers that one alone, or it would open twice.
    version4_ = ::Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
    return true;
  }

  // Icon thread: what SetTip and ShowBalloon left.
  void TakeNews(HWND window) {
    std::optional<std::string> tip;
    std::optional<std::pair<std::string, std::string>> balloon;
    {
      MutexLock guard(&lock_);
      if (tipDue_) tip = tip_;
      tipDue_ = false;
      balloon.swap(balloon_);
    }
    if (tip) {
      NOTIFYICONDATAW data = IconData(window);
      data.uFlags = NIF_TIP | NIF_SHOWTIP;
      CopyInto(data.szTip, *tip);
      ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }
    if (balloon) {
      NOTIFYICONDATAW data = IconData(window);
      data.uFlags = NIF_INFO;
      data.dwInfoFlags = NIIF_WARNING;
      CopyInto(data.szInfoTitle, balloon->first);
      CopyInto(data.szInfo, balloon->second);
      ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }
  }

  // Icon thread: the menu at `at`; the choice goes to onCommand_.
  void ShowMenu(HWND window, POINT at) {
    const HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) return;
    UINT item = 1;
    for (const MenuEntry& entry : kMenu) {
      if (entry.command == TrayCommand::kExit) ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(menu, MF_STRING, item++, entry.label);
    }
    ::SetMenuDefaultItem(menu, 1, FALSE);
    // In front, so that a click elsewhere closes the menu.
    ::SetForegroundWindow(window);
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
    ::PostMessageW(window, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    if (chosen >= 1 && chosen <= std::size(kMenu)) onCommand_(kMenu[chosen - 1].command);
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* icon = reinterpret_cast<Win32TrayIcon*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    static const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    if (icon == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == taskbarCreated && taskbarCreated != 0) {
      icon->Add(window);
      return 0;
    }
    switch (message) {
      case kIconMessage: {
        const UINT event = LOWORD(lParam);
        if (event == WM_LBUTTONDBLCLK) icon->onCommand_(TrayCommand::kSettings);
        if (event != (icon->version4_ ? WM_CONTEXTMENU : WM_RBUTTONUP)) return 0;
        // Version 4 says where (the mouse, or the icon for the keyboard).
        POINT at{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
        if (!icon->version4_) ::GetCursorPos(&at);
        icon->ShowMenu(window, at);
        return 0;
      }
      case kNews:
        icon->TakeNews(window);
        return 0;
      case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
      case WM_DESTROY: {
        NOTIFYICONDATAW data = icon->IconData(window);
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        ::PostQuitMessage(0);
        return 0;
      }
      default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
  }

  const std::function<void(TrayCommand)> onCommand_;
  bool version4_ = false;  // the icon's thread only
  mutable Mutex lock_;
  CondVar ready_;  // started_ became true
  bool started_ GUARDED_BY(lock_) = false;
  HWND window_ GUARDED_BY(lock_) = nullptr;  // nullptr when no icon could be added
  std::string tip_ GUARDED_BY(lock_);
  bool tipDue_ GUARDED_BY(lock_) = false;
  std::optional<std::pair<std::string, std::string>> balloon_ GUARDED_BY(lock_);
  std::thread thread_;
};

}  // namespace

std::unique_ptr<TrayIcon> TrayIcon::Create(const std::string& tip, const std::function<void(TrayCommand)>& onCommand) {
  auto icon = std::make_unique<Win32TrayIcon>(tip, onCommand);
  if (!icon->Shown()) return nullptr;
  return icon;
}

bool OpenFolderWindow(const std::string& folder) {
  const std::wstring wide = Wide(folder);
  // Above 32 is success.
  return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
         32;
}

}  // namespace platform

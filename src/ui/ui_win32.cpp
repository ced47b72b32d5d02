// Native message boxes and the settings dialog from the executable's dialog
// resource. Both are owned by the simulator's main window when it exists, so
// that they stay in front of it.
#include "ui/ui.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "ui/connection_test_runner.h"

#undef MessageBox
#undef FindWindow

namespace dialogs {
namespace {

// Posted to the dialog by the connection test's thread: look at the test.
constexpr UINT kTestNews = WM_APP + 1;

// The dialog's own: the values it edits and the connection test.
struct SettingsDialogState {
  SettingsValues* values = nullptr;
  std::unique_ptr<ConnectionTestRunner> runner;
  bool resetRequested = false;  // "Reset radio assignments" pressed
};

HWND SimulatorWindow() { return ::FindWindowA(kSimulatorWindowClass, nullptr); }

std::string ItemText(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  const int length = ::GetWindowTextLengthA(item);
  std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
  ::GetWindowTextA(item, text.data(), length + 1);
  return std::string(text.data());
}

// Over the middle of the owner (the simulator's window) or of the screen.
void CenterDialog(HWND dialog) {
  RECT area{};
  HWND owner = ::GetWindow(dialog, GW_OWNER);
  if (owner == nullptr || !::GetWindowRect(owner, &area)) ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT box{};
  ::GetWindowRect(dialog, &box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  ::SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The port field as a number; when it is none, says so and keeps the dialog
// open on that field.
bool ReadPort(HWND dialog, int& port) {
  BOOL isNumber = FALSE;
  port = static_cast<int>(::GetDlgItemInt(dialog, IDC_SETTINGS_PORT, &isNumber, TRUE));
  if (isNumber) return true;
  ::MessageBoxA(dialog, "Please enter an integer.", "Settings...", MB_OK | MB_ICONEXCLAMATION);
  HWND field = ::GetDlgItem(dialog, IDC_SETTINGS_PORT);
  ::SetFocus(field);
  ::SendMessageA(field, EM_SETSEL, 0, -1);
  return false;
}

// A static control breaks lines at CR LF.
void SetTestText(HWND dialog, const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  ::SetDlgItemTextA(dialog, IDC_SETTINGS_TEST_RESULT, shown.c_str());
}

void StartTest(HWND dialog, SettingsDialogState& state) {
  int port = 0;
  if (!ReadPort(dialog, port)) return;
  const std::string host = ItemText(dialog, IDC_SETTINGS_HOSTNAME);
  if (!state.runner->Start(host, port)) return;
  SetTestText(dialog, TestingText(host, port));
  HWND button = ::GetDlgItem(dialog, IDC_SETTINGS_TEST);
  // A disabled button cannot keep the keyboard.
  if (::GetFocus() == button)
    ::SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(dialog, IDC_SETTINGS_PORT)), TRUE);
  ::EnableWindow(button, FALSE);
}

void TakeTestNews(HWND dialog, SettingsDialogState& state) {
  if (std::optional<std::string> report = state.runner->TakeReport()) SetTestText(dialog, *report);
  if (!state.runner->Busy()) ::EnableWindow(::GetDlgItem(dialog, IDC_SETTINGS_TEST), TRUE);
}

INT_PTR CALLBACK SettingsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<SettingsDialogState*>(::GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      state = reinterpret_cast<SettingsDialogState*>(lParam);
      CenterDialog(dialog);
      const SettingsValues* values = state->values;
      ::SetDlgItemTextA(dialog, IDC_SETTINGS_HOSTNAME, values->hostname.c_str());
      ::SetDlgItemInt(dialog, IDC_SETTINGS_PORT, static_cast<UINT>(values->port), TRUE);
      ::CheckDlgButton(dialog, IDC_SETTINGS_DEBUG, values->debug ? BST_CHECKED : BST_UNCHECKED);
      ::CheckDlgButton(dialog, IDC_SETTINGS_EXIT_ON_CONNECT_ERROR,
                       values->exitOnConnectError ? BST_CHECKED : BST_UNCHECKED);
      ::CheckDlgButton(dialog, IDC_SETTINGS_SHOW_MSG_NO_CONTROLLERS,
                       values->showMsgNoControllers ? BST_CHECKED : BST_UNCHECKED);
      state->runner = std::make_unique<ConnectionTestRunner>(values->testConnection,
                                                             [dialog] { ::PostMessageA(dialog, kTestNews, 0, 0); });
      if (!state->runner->CanTest()) ::EnableWindow(::GetDlgItem(dialog, IDC_SETTINGS_TEST), FALSE);
      return TRUE;
    }
    case kTestNews:
      if (state && state->runner) TakeTestNews(dialog, *state);
      return TRUE;
    case WM_DESTROY:
      // Nothing may post to the dialog once it is gone.
      if (state && state->runner) state->runner->Stop();
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          SettingsValues* values = state->values;
          // The controls in the order the values are exchanged: 1000, 1001, 1002, 1004, 1003.
          SettingsValues entered;
          entered.hostname = ItemText(dialog, IDC_SETTINGS_HOSTNAME);
          int port = 0;
          if (!ReadPort(dialog, port)) return TRUE;
          entered.port = port;
          entered.debug = ::IsDlgButtonChecked(dialog, IDC_SETTINGS_DEBUG) == BST_CHECKED;
          entered.exitOnConnectError = ::IsDlgButtonChecked(dialog, IDC_SETTINGS_EXIT_ON_CONNECT_ERROR) == BST_CHECKED;
          entered.showMsgNoControllers =
              ::IsDlgButtonChecked(dialog, IDC_SETTINGS_SHOW_MSG_NO_CONTROLLERS) == BST_CHECKED;
          entered.resetRadioAssignments = state->resetRequested;
          entered.testConnection = values->testConnection;
          *values = entered;
          ::EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          ::EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDC_SETTINGS_TEST:
          StartTest(dialog, *state);
          return TRUE;
        case IDC_SETTINGS_RESET_RADIOS: {
          // Marked for OK; Cancel forgets it.
          state->resetRequested = true;
          SetTestText(dialog, kResetRadiosNote);
          HWND button = ::GetDlgItem(dialog, IDC_SETTINGS_RESET_RADIOS);
          if (::GetFocus() == button)
            ::SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(dialog, IDOK)), TRUE);
          ::EnableWindow(button, FALSE);
          return TRUE;
        }
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

class Win32Ui : public Ui {
 public:
  MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon) override {
    UINT style = buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
    switch (icon) {
      case MessageIcon::Error:
        style |= MB_ICONERROR;
        break;
      case MessageIcon::Question:
        style |= MB_ICONQUESTION;
        break;
      case MessageIcon::Information:
        style |= MB_ICONINFORMATION;
        break;
      case MessageIcon::None:
        break;
    }
    // In front of the simulator; a program without one gets a box of its own.
    HWND owner = SimulatorWindow();
    if (owner == nullptr) style |= MB_SETFOREGROUND;
    const int answer = ::MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    // A box that cannot be shown (no desktop) answers like a dismissed one.
    if (buttons == MessageButtons::YesNo) return answer == IDYES ? MessageResult::Yes : MessageResult::No;
    return MessageResult::Ok;
  }

  DialogResult RunSettingsDialog(SettingsValues& values) override {
    SettingsValues edited = values;
    SettingsDialogState state;
    state.values = &edited;
    const INT_PTR result = ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETTINGS),
                                             SimulatorWindow(), SettingsProcedure, reinterpret_cast<LPARAM>(&state));
    if (result == IDOK) {
      values = edited;
      return DialogResult::Ok;
    }
    return result == IDCANCEL ? DialogResult::Cancel : DialogResult::CannotShow;
  }

  bool FindWindow(const std::string& windowClass) override {
    return ::FindWindowA(windowClass.c_str(), nullptr) != nullptr;
  }
};

}  // namespace

std::unique_ptr<Ui> CreateDesktopUi() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  return std::make_unique<Win32Ui>();
}

}  // namespace dialogs

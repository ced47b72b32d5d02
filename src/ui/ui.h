// Message boxes and dialogs shown to the user: the platform's own where it
// has them (Windows: native message boxes and the settings dialog resource;
// a Linux desktop: FLTK windows), else the headless one, which writes the
// caption and text to standard error.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/quit_signal.h"

namespace dialogs {

// The window class of the simulator's main window: dialogs and boxes are
// owned by it when it exists.
inline constexpr char kSimulatorWindowClass[] = "FS98MAIN";

enum class MessageIcon { None, Error, Question, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

// Hands the dialog what a connection test found, in words for the user.
using ConnectionTestReport = std::function<void(const std::string& words)>;

// The settings dialog's Test: tries `host` and `port` as typed, without
// storing anything. Runs on a thread of the dialog's own; calls `report` once,
// at most a few seconds after it starts, and returns once its trial
// connection is gone. Once `stop` is requested it returns soon, with or
// without a report.
using ConnectionTest =
    std::function<void(const std::string& host, int port, const std::shared_ptr<platform::QuitSignal>& stop,
                       const ConnectionTestReport& report)>;

// Values of the settings dialog.
struct SettingsValues {
  std::string hostname;
  int port = 0;
  bool debug = false;
  bool exitOnConnectError = false;
  bool showMsgNoControllers = false;
  // Not a setting: "Reset radio assignments" was pressed; on Ok every single
  // radio's role is forgotten and asked for again.
  bool resetRadioAssignments = false;
  // Not a setting: what the Test button runs; without one the button is off.
  ConnectionTest testConnection;
};

enum class DialogResult { Ok, Cancel, CannotShow };

class Ui {
 public:
  virtual ~Ui() = default;

  virtual MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                                   MessageIcon icon) = 0;
  // Runs the settings dialog modally; on Ok `values` holds what was entered.
  virtual DialogResult RunSettingsDialog(SettingsValues& values) = 0;
  // True when a top-level window of that class exists (the simulator's main window).
  virtual bool FindWindow(const std::string& windowClass) = 0;
};

// Prints boxes to standard error, answers questions with No, cannot show dialogs.
std::unique_ptr<Ui> CreateHeadlessUi();

// The platform's desktop: on Windows native boxes and the settings dialog,
// owned by the simulator's main window when it exists; on a Linux desktop FLTK
// when a display can be opened and ZEL_UI is not "headless"; else headless.
std::unique_ptr<Ui> CreateDesktopUi();

}  // namespace dialogs

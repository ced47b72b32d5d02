// Message boxes and dialogs shown to the user: the platform's own where it
// has them (Windows: native message boxes and the settings dialog resource;
// a Linux desktop: FLTK windows), else the headless one, which writes the
// caption and text to standard error.
#pragma once
#include <memory>
#include <string>

namespace platform {

enum class MessageIcon { None, Error, Question, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

// Values of the settings dialog.
struct SettingsValues {
  std::string hostname;
  int port = 0;
  bool debug = false;
  bool exitOnConnectError = false;
  bool showMsgNoControllers = false;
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

}  // namespace platform

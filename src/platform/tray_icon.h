// The program's icon in the notification area while it runs (Windows), with
// a tooltip, a right-click menu and balloons. Where the platform has none
// (POSIX) nothing is shown.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class TrayCommand { kSettings, kReloadController, kResetRadios, kAbout, kOpenLogFolder, kExit };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  // Shows the icon with `tip` from a thread of its own, which calls
  // `onCommand` for each menu item chosen; `onCommand` must not block (it
  // hands the work to another thread). nullptr where there is no
  // notification area. The destructor takes the icon away and joins the
  // thread; no call is under way afterwards.
  static std::unique_ptr<TrayIcon> Create(const std::string& tip, const std::function<void(TrayCommand)>& onCommand);

  // Any thread, no wait: the tooltip's new text (lines split by '\n').
  virtual void SetTip(const std::string& tip) = 0;
  // Any thread, no wait: a balloon over the icon.
  virtual void ShowBalloon(const std::string& title, const std::string& text) = 0;
};

// Opens `folder` in the desktop's file manager; false where that cannot be done.
bool OpenFolderWindow(const std::string& folder);

}  // namespace platform

#include "platform/tray_icon.h"

namespace platform {

// The Linux program runs without a notification-area icon: its windows, when
// any, are the settings dialog and message boxes.
std::unique_ptr<TrayIcon> TrayIcon::Create(const std::string&, const std::function<void(TrayCommand)>&) {
  return nullptr;
}

bool OpenFolderWindow(const std::string&) { return false; }

}  // namespace platform

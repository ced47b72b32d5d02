/*
 * Runs the settings dialog without a simulator connection. The settings come from appName.ini in
 * the module data folder, and the log goes to appName.log in the same folder. After OK, the
 * settings are stored first and the settings event is set afterwards, which wakes any running
 * instance. When no dialog can be shown, the settings file's location and keys are written to
 * standard error one line at a time.
 */
#include "sim/SettingsAlone.h"

#include <memory>

#include "log/ModuleLog.h"
#include "log/ModulePaths.h"
#include "platform/console.h"
#include "platform/named_event.h"
#include "platform/paths.h"
#include "sim/ControllerTrial.h"
#include "sim/ModuleConstants.h"
#include "sim/ModuleSettings.h"

namespace {
constexpr const char kTag[] = "CSimConnectModule::SettingsAlone";
}  // namespace

std::string SettingsNeedDesktopText(const std::string& iniFilePath) {
  // The text spans several lines. RunSettingsDialogAlone splits it at each newline before writing
  // it.
  return "Zelnora Ethernet Radios: the settings dialog needs a desktop, and none can be opened here\n"
         "(no display, or ZEL_UI=headless). Edit the settings file instead:\n  " +
         iniFilePath +
         "\nSection [Config]: Hostname and Port (the controller), Debug, ExitOnConnectError and\n"
         "ShowMsgNoControllers (0 or 1); ResetRadioAssignments=1 has every single radio asked for its role\n"
         "again. A running instance reads the file when it starts again.";
}

int RunSettingsDialogAlone(const std::string& appName, dialogs::Ui& ui) {
  const std::string folder = GetModuleDataFolder();
  const std::string iniFilePath = platform::JoinPath(folder, appName + ".ini");
  CModuleLog log;
  log.SetPath(platform::JoinPath(folder, appName + ".log"));
  CModuleSettings settings(iniFilePath, log);
  settings.Load();  // switches the log on with Debug=1

  dialogs::SettingsValues values = settings.ForDialog();
  // The dialog's connection test writes to this same log.
  values.testConnection = MakeControllerTest(log);
  switch (ui.RunSettingsDialog(values)) {
    case dialogs::DialogResult::CannotShow: {
      const std::string text = SettingsNeedDesktopText(iniFilePath);
      // Each line is written separately. With "a\nb", begin moves 0 → 2 → 3, which writes "a" and
      // then "b". A trailing newline yields no empty last line.
      std::size_t begin = 0;
      while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        platform::WriteErrorLine(text.substr(begin, end - begin));
        begin = end + 1;
      }
      log.Write(LogLevel::kNoteworthy, kTag, "The settings dialog cannot be shown here.\n");
      return kSettingsNeedDesktopStatus;
    }
    case dialogs::DialogResult::Cancel:
      log.Write(LogLevel::kProgress, kTag, "Settings dialog cancelled.\n");
      return 0;
    case dialogs::DialogResult::Ok:
      break;
  }
  // Only the OK path gets here. Cancel and CannotShow return earlier and leave the file untouched.
  settings.Store(values);
  log.Write(LogLevel::kProgress, kTag, "Settings stored%s.\n",
            values.resetRadioAssignments ? ", with a reset of the radio assignments" : "");
  // Set after the file is written: the instance reads it when it wakes.
  std::string why;
  // A missing event is only logged. The status stays 0 because the file was written, and a running
  // instance picks it up at its next start.
  if (std::unique_ptr<platform::NamedEvent> changed = platform::NamedEvent::OpenOrCreate(kSettingsEventName, &why)) {
    changed->Set();
  } else {
    log.Write(LogLevel::kNoteworthy, kTag, "A running instance cannot be told: %s\n", why.c_str());
  }
  return 0;
}

#include "app/ZelnoraEthernetRadiosApp.h"

#include <memory>

#include "app/AppConstants.h"
#include "app/CommandLineHelp.h"
#include "app/CommandLineInfoRegister.h"
#include "log/StatusReport.h"
#include "platform/console.h"
#include "platform/named_mutex.h"
#include "platform/sockets_startup.h"
#include "registration/LaunchLists.h"
#include "resources/string_table.h"
#include "sim/SettingsAlone.h"
#include "sim/SimConnectModule.h"
#include "ui/ui.h"

namespace {
constexpr const char kTag[] = "CSimConnectModule::LogInfo";

// The status of a run refused for a command-line mistake, as is usual.
constexpr int kUsageErrorStatus = 2;

// Writes `text` line by line, so each gets the platform's line end.
void WriteLines(void (*write)(const std::string&), const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    write(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

void ReportStartFailure(CModuleLog& log, const std::string& why) {
  const std::string text = "Zelnora Ethernet Radios cannot start: " + why;
  platform::WriteErrorLine(text);
  log.Write(LogLevel::kSevere, kTag, "%s\n", text.c_str());
}
}  // namespace

CZelnoraEthernetRadiosApp::CZelnoraEthernetRadiosApp(std::vector<std::string> arguments, dialogs::Ui& ui,
                                                     std::function<bool()> startSockets)
    : arguments_(std::move(arguments)),
      ui_(ui),
      startSockets_(startSockets ? std::move(startSockets) : platform::StartSockets) {}

bool CZelnoraEthernetRadiosApp::InitInstance() {
  if (!startSockets_()) {
    ui_.MessageBox(resources::LoadString(resources::IDP_SOCKETS_INIT_FAILED), kAppDisplayName,
                   dialogs::MessageButtons::Ok, dialogs::MessageIcon::Error);
    exitStatus_ = 1;
    return false;
  }
  // Read before the module is built: asking for help or the version, or
  // mistyping a switch, must not create files or start a run.
  CCommandLineInfoRegister info;
  ParseCommandLine(arguments_, info);
  if (info.unknownSwitch) {
    platform::WriteErrorLine(std::string(kProgramName) + ": unknown switch \"" + *info.unknownSwitch + "\"");
    WriteLines(platform::WriteErrorLine, UsageText());
    exitStatus_ = kUsageErrorStatus;
    return false;
  }
  if (info.showHelp) {
    WriteLines(platform::WriteConsoleLine, UsageText());
    return false;
  }
  if (info.showVersion) {
    platform::WriteConsoleLine(VersionText());
    return false;
  }
  // Beside a running instance, and without a module: no simulator
  // connection, no controller link and no instance mutex of its own.
  // Registration, asked for too, comes first.
  if (info.settings && !info.registerFSx && !info.unregisterFSx) {
    exitStatus_ = RunSettingsDialogAlone(info.appName, ui_);
    return false;
  }

  CSimConnectModule module(kAppDisplayName, &ui_);
  CModuleLog& log = module.GetLog();
  log.Write(LogLevel::kProgress, kTag, "About to parse command line...\n");
  log.Write(LogLevel::kProgress, kTag, "Command line parsed...\n");

  if (info.registerFSx) {
    log.Write(LogLevel::kProgress, kTag, "Register detected\n");
    exitStatus_ = RegisterInLaunchLists(info.appName, log, ui_);
  } else if (info.unregisterFSx) {
    log.Write(LogLevel::kProgress, kTag, "Unregister detected\n");
    exitStatus_ = UnregisterFromLaunchLists(info.appName, log, ui_);
  } else {
    log.Write(LogLevel::kProgress, kTag, "No command line options to perform\n");
    log.Write(LogLevel::kProgress, kTag, "Creating mutex...\n");
    bool heldElsewhere = false;
    std::string why;
    unsigned long holder = 0;
    std::unique_ptr<platform::NamedMutex> instance =
        platform::NamedMutex::Create(kSingleInstanceMutexName, &heldElsewhere, &why, &holder);
    if (heldElsewhere) {
      log.Write(LogLevel::kProgress, kTag, "Mutex exists closing this instance...\n");
      ReportStatus(log, kTag,
                   "Another instance is running" + (holder ? " (pid " + std::to_string(holder) + ")" : std::string()) +
                       "; this one ends.");
    } else if (!instance || !module.QuitEventError().empty()) {
      // Without the mutex and the quit event the run could neither be kept
      // single nor be ended, so it does not start.
      ReportStartFailure(log, instance ? module.QuitEventError() : why);
      exitStatus_ = 1;
    } else {
      log.Write(LogLevel::kProgress, kTag, "Mutex created, no other instances running...\n");
      log.Write(LogLevel::kProgress, kTag, "Launching run thread...\n");
      exitStatus_ = module.Run();
      instance.reset();
      log.Write(LogLevel::kProgress, kTag, "Closing thread and exiting...\n");
    }
  }
  return false;
}

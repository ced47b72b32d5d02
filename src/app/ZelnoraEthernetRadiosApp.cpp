#include "app/ZelnoraEthernetRadiosApp.h"

#include <memory>

#include "app/AppConstants.h"
#include "app/CommandLineInfoRegister.h"
#include "platform/console.h"
#include "platform/named_mutex.h"
#include "registration/LaunchLists.h"
#include "sim/SimConnectModule.h"

namespace {
constexpr const char kTag[] = "CSimConnectModule::LogInfo";

void ReportStartFailure(CModuleLog& log, const std::string& why) {
  const std::string text = "Zelnora Ethernet Radios cannot start: " + why;
  platform::WriteErrorLine(text);
  log.Write(LogLevel::kSevere, kTag, "%s\n", text.c_str());
}
}  // namespace

CZelnoraEthernetRadiosApp::CZelnoraEthernetRadiosApp(std::vector<std::string> arguments, platform::Ui& ui)
    : arguments_(std::move(arguments)), ui_(ui) {}

bool CZelnoraEthernetRadiosApp::InitInstance() {
  CSimConnectModule module(kAppDisplayName, &ui_);
  CModuleLog& log = module.GetLog();
  {
    CCommandLineInfoRegister info;
    log.Write(LogLevel::kProgress, kTag, "About to parse command line...\n");
    ParseCommandLine(arguments_, info);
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
      std::unique_ptr<platform::NamedMutex> instance =
          platform::NamedMutex::Create(kSingleInstanceMutexName, &heldElsewhere, &why);
      if (heldElsewhere) {
        log.Write(LogLevel::kProgress, kTag, "Mutex exists closing this instance...\n");
      } else if (!instance || !module.QuitEventError().empty()) {
        // Without the mutex and the quit event the run could neither be kept
        // single nor be ended, so it does not start.
        ReportStartFailure(log, instance ? module.QuitEventError() : why);
        exitStatus_ = 1;
      } else {
        log.Write(LogLevel::kProgress, kTag, "Mutex created, no other instances running...\n");
        log.Write(LogLevel::kProgress, kTag, "Launching run thread...\n");
        module.Run();
        instance.reset();
        log.Write(LogLevel::kProgress, kTag, "Closing thread and exiting...\n");
      }
    }
  }
  return false;
}

#include "app/ZelnoraEthernetRadiosApp.h"

#include <memory>

#include "app/AppConstants.h"
#include "app/CommandLineInfoRegister.h"
#include "platform/named_mutex.h"
#include "registration/LaunchLists.h"
#include "sim/SimConnectModule.h"

namespace {
constexpr const char kTag[] = "CSimConnectModule::LogInfo";
}

CZelnoraEthernetRadiosApp::CZelnoraEthernetRadiosApp(std::vector<std::string> arguments, platform::Ui& ui)
    : arguments_(std::move(arguments)), ui_(ui) {}

bool CZelnoraEthernetRadiosApp::InitInstance() {
  CSimConnectModule module(kAppDisplayName, &ui_);
  CModuleLog& log = module.GetLog();
  {
    CCommandLineInfoRegister info;
    log.Write(0, kTag, "About to parse command line...\n");
    ParseCommandLine(arguments_, info);
    log.Write(0, kTag, "Command line parsed...\n");

    if (info.registerFSx) {
      log.Write(0, kTag, "Register detected\n");
      exitStatus_ = RegisterInLaunchLists(info.appName, log, ui_);
    } else if (info.unregisterFSx) {
      log.Write(0, kTag, "Unregister detected\n");
      exitStatus_ = UnregisterFromLaunchLists(info.appName, log, ui_);
    } else {
      log.Write(0, kTag, "No command line options to perform\n");
      log.Write(0, kTag, "Creating mutex...\n");
      if (platform::NamedMutex::Exists(kSingleInstanceMutexName)) {
        log.Write(0, kTag, "Mutex exists closing this instance...\n");
      } else {
        log.Write(0, kTag, "Mutex created, no other instances running...\n");
        std::unique_ptr<platform::NamedMutex> instance = platform::NamedMutex::Create(kSingleInstanceMutexName);
        log.Write(0, kTag, "Launching run thread...\n");
        module.Run();
        instance.reset();
        log.Write(0, kTag, "Closing thread and exiting...\n");
      }
    }
  }
  return false;
}

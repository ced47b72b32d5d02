#include "sim/SimConnectModule.h"

#include "log/ModulePaths.h"
#include "platform/paths.h"
#include "platform/version_info.h"
#include "sim/ModuleConstants.h"

CSimConnectModule::CSimConnectModule(const std::string& name, platform::Ui* userInterface)
    : appName(name), ui(userInterface) {
  if (!ui) {
    ownedUi = platform::CreateHeadlessUi();
    ui = ownedUi.get();
  }
  std::string folder = GetModuleDataFolder();
  log.SetPath(platform::JoinPath(folder, appName + ".log"));
  iniFilePath = platform::JoinPath(folder, appName + ".ini");
  LoadSettings();
  log.Write(0, "CSimConnectModule::CSimConnectModule", "Version: %s",
            GetFileVersionString(platform::GetRunningModule()).c_str());
  CreateQuitEvent();
}

CSimConnectModule::~CSimConnectModule() {
  platform::NamedEvent::SetOnTerminationSignal(nullptr);
  hQuitEvent.reset();
}

void CSimConnectModule::CreateQuitEvent() {
  hQuitEvent = platform::NamedEvent::OpenOrCreate(kQuitEventName);
  // Ctrl+C and a termination request end the program through its normal teardown.
  platform::NamedEvent::SetOnTerminationSignal(hQuitEvent.get());
}

int CSimConnectModule::Run() {
  if (hQuitEvent) {
    hQuitEvent->Reset();
    while (!hQuitEvent->Wait(1000)) {
    }
  }
  log.Write(0, "CSimConnectModule::Run", "Exiting process\n");
  return 0;
}

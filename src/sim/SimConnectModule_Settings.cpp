#include <chrono>

#include "sim/ControllerTrial.h"
#include "sim/ModuleConstants.h"
#include "sim/SimConnectModule.h"

void CSimConnectModule::LoadSettings() {
  settings.Load();
  link.SetRecovery(settings.reconnectController);
}

void CSimConnectModule::ConfigureSettings() {
  const char* tag = "CSimConnectModule::ConfigureSettings";
  if (!ui->FindWindow(kSimulatorWindowClass)) {
    log.Write(LogLevel::kSevere, tag, "Unable to detect FSX Main windows.\n");
  }
  platform::SettingsValues values = settings.ForDialog();
  values.testConnection = MakeControllerTest(log, link, settings.hostname, settings.port);
  switch (ui->RunSettingsDialog(values)) {
    case platform::DialogResult::CannotShow:
      // The file is the one other place where the settings can be made.
      texts.Show(
          "Unable to launch configuration screen inside Flight Simulator X.\nPlease set Hostname and Port in "
          "the [Config] section of " +
              iniFilePath,
          SIMCONNECT_TEXT_TYPE_PRINT_RED, 10.0f);
      return;
    case platform::DialogResult::Cancel:
      return;
    case platform::DialogResult::Ok:
      break;
  }
  settings.Store(values);
  LoadSettings();
  if (link.IsConnected()) {
    // Dropped now and connected again after the pause, by the dispatch loop.
    link.CloseController();
    link.ScheduleConnect(std::chrono::milliseconds(kControllerReconnectPauseMs));
  } else if (!settings.hostname.empty()) {
    RequestConnect();
  }
}

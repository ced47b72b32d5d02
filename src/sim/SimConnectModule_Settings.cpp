/*
 * Reads, edits and applies the module's settings, and runs the requests other threads post as
 * bits. Pressing Ok in the dialog stores the values. ApplyStoredSettings then reads them again,
 * clears the radio assignments when the store asked for it, and reconnects the controller when the
 * host or port changed or a reconnect is forced. RunRequests takes every pending bit at once and
 * handles them in a fixed order, so stored settings are applied before a settings dialog opens in
 * the same pass.
 */
#include <chrono>

#include "log/ModulePaths.h"
#include "platform/tray_icon.h"
#include "sim/ControllerTrial.h"
#include "sim/ModuleConstants.h"
#include "sim/RadioAssignments.h"
#include "sim/SimConnectModule.h"

void CSimConnectModule::LoadSettings() {
  settings.Load();
  // The reconnect flag is handed on after every load, so a changed reconnectController setting
  // takes effect without a restart.
  link.SetRecovery(settings.reconnectController);
}

void CSimConnectModule::ConfigureSettings() {
  const char* tag = "CSimConnectModule::ConfigureSettings";
  // A missing simulator window is only logged; the dialog is still tried, and its CannotShow
  // result covers the case where it cannot open.
  if (!ui->FindWindow(kSimulatorWindowClass)) {
    log.Write(LogLevel::kSevere, tag, "Unable to detect FSX Main windows.\n");
  }
  dialogs::SettingsValues values = settings.ForDialog();
  values.testConnection = MakeControllerTest(log, link, settings.hostname, settings.port);
  switch (ui->RunSettingsDialog(values)) {
    case dialogs::DialogResult::CannotShow:
      // The file is the one other place where the settings can be made.
      texts.Show(
          "Unable to launch configuration screen inside Flight Simulator X.\nPlease set Hostname and Port in "
          "the [Config] section of " +
              iniFilePath,
          SIMCONNECT_TEXT_TYPE_PRINT_RED, 10.0f);
      return;
    case dialogs::DialogResult::Cancel:
      return;
    case dialogs::DialogResult::Ok:
      break;
  }
  settings.Store(values);
  // True: pressing Ok reconnects even when the host and port stay the same.
  ApplyStoredSettings(true);
}

void CSimConnectModule::ApplyStoredSettings(bool alwaysReconnect) {
  // Copied before LoadSettings overwrites them, to tell whether the endpoint changed; for example,
  // the same host with port 500 changed to 501 still reconnects.
  const std::string oldHost = settings.hostname;
  const int oldPort = settings.port;
  LoadSettings();
  ResetRadioAssignmentsIfAsked();
  if (!alwaysReconnect && settings.hostname == oldHost && settings.port == oldPort) return;
  if (link.IsConnected()) {
    // Dropped now and connected again after the pause, by the dispatch loop.
    link.CloseController();
    link.ScheduleConnect(std::chrono::milliseconds(kControllerReconnectPauseMs));
  } else if (!settings.hostname.empty()) {
    RequestConnect();
  }
}

void CSimConnectModule::ResetRadioAssignmentsIfAsked() {
  if (!settings.RadioResetRequested()) return;
  ResetRadioAssignments();
  // Cleared after the reset so that a later reload does not reset again.
  settings.ClearRadioResetRequest();
}

void CSimConnectModule::ResetRadioAssignments() {
  const char* tag = "CSimConnectModule::ResetRadioAssignments";
  log.Write(LogLevel::kProgress, tag, "Resetting the radio assignments\n");
  // The file first, also for radios not connected now; then the live ones.
  if (!RemoveSingleRadioRoles(iniFilePath))
    log.Write(LogLevel::kNoteworthy, tag, "Unable to clear section Board of %s\n", iniFilePath.c_str());
  AskForRadioRolesAgain(deviceManager);
}

void CSimConnectModule::RunRequests() {
  const char* tag = "CSimConnectModule::RunRequests";
  // Taking all bits at once hands each request to exactly one run; bits posted meanwhile wait for
  // the next run.
  const unsigned taken = requests.exchange(0);
  if (taken & kSettingsStored) {
    log.Write(LogLevel::kProgress, tag, "Settings stored by -Settings; reading them again\n");
    ApplyStoredSettings(false);
  }
  if (taken & kReloadController) {
    log.Write(LogLevel::kProgress, tag, "Reload Zelnora Ethernet Controller choosen");
    ReloadController();
  }
  if (taken & kAbout) {
    log.Write(LogLevel::kProgress, tag, "About modules choosen");
    Event_About();
  }
  if (taken & kResetRadios) {
    const dialogs::MessageResult answer = ui->MessageBox(
        "Are you sure you want to reset all radio assignments?\n\nEvery single radio is then asked "
        "for its role again.",
        appName, dialogs::MessageButtons::YesNo, dialogs::MessageIcon::Question);
    // Only a Yes resets; any other answer leaves the assignments as they are.
    if (answer == dialogs::MessageResult::Yes) ResetRadioAssignments();
  }
  if (taken & kOpenSettings) {
    log.Write(LogLevel::kProgress, tag, "Board configuration");
    ConfigureSettings();
  }
  if (taken & kStatusChanged) UpdateTrayIcon();
  if (taken & kOpenLogFolder && !platform::OpenFolderWindow(ModuleDataFolderPath()))
    log.Write(LogLevel::kNoteworthy, tag, "Unable to open the folder %s\n", ModuleDataFolderPath().c_str());
}

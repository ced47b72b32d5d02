#include "log/StatusReport.h"
#include "sim/ModuleConstants.h"
#include "sim/ModuleIds.h"
#include "sim/SimConnectModule.h"

void CSimConnectModule::ConnectController() {
  const bool haveSocket = link.StartSocketThread();
  if (settings.hostname.empty()) {
    if (simRunning) {
      texts.Show(kNeedsSetUpText, SIMCONNECT_TEXT_TYPE_PRINT_RED, 5.0f);
      return;
    }
    ui->FindWindow(kSimulatorWindowClass);  // the box's owner when the simulator shows one
    dialogs::MessageResult answer = ui->MessageBox(
        "Zelnora Ethernet Radios hostname not set.\n\nWould you like to set this now (You can set it from the "
        "addon's menu at any time)?",
        "Zelnora Ethernet Radio", dialogs::MessageButtons::YesNo, dialogs::MessageIcon::Question);
    // The dialog asks for the connection itself (RequestConnect), so this
    // never calls itself again through it.
    if (answer == dialogs::MessageResult::Yes) ConfigureSettings();
    return;
  }
  if (!settings.portProblem.empty()) {
    ReportStatus(log, "CSimConnectModule::ConnectController", "The controller port " + settings.portProblem);
    if (simRunning && settings.showMsgNoControllers) texts.InvalidPort(settings.portProblem);
    return;
  }
  if ((!haveSocket || !link.Connect(settings.hostname, settings.port)) && simRunning && settings.showMsgNoControllers)
    texts.Show("Unable to load Zelnora Ethernet Socket.", SIMCONNECT_TEXT_TYPE_PRINT_RED, 5.0f);
}

void CSimConnectModule::RequestConnect() {
  connectDue = true;
  if (hQuitEvent) hQuitEvent->Interrupt();
}

void CSimConnectModule::ConnectControllerIfDue() {
  if (!connectDue.exchange(false)) return;
  log.Write(LogLevel::kNoteworthy, "CSimConnectModule::ReconnectControllerIfDue",
            "Connecting to the controller again\n");
  ConnectController();
}

IControllerLinkOwner::DeviceSeed CSimConnectModule::SeedDevice() {
  DeviceSeed seed;
  seed.params.hSimConnect = hSimConnect.load();
  seed.params.iniFilePath = &iniFilePath;
  seed.params.menuEventId = static_cast<int>(kMenuMain);
  seed.params.log = &log;
  // Read as the board is added: the dispatch thread stores a change before
  // it broadcasts it, so either the device's lock shows the board the newer
  // value or the broadcast finds the board.
  seed.states = [this] { return SimulatorPanelStates{avionicsOn.load(), panelLightOn.load()}; };
  return seed;
}

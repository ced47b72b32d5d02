#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "log/StatusReport.h"
#include "platform/socket_errors.h"
#include "sim/ModuleConstants.h"
#include "sim/ModuleIds.h"
#include "sim/SimConnectModule.h"

void CSimConnectModule::OnZLNEConnected(int code) {
  log.Write(LogLevel::kNoteworthy, "CSimConnectModule::OnZLNEConnected",
            "Zelnora Controller connected callback.  Code %d\n", code);
  if (code == 0) {
    std::string address;
    {
      std::lock_guard<std::recursive_mutex> guard(moduleLock);
      controllerConnected = true;
      address = controllerAddress;
    }
    ReportStatus(log, "CSimConnectModule::OnZLNEConnected", "Controller connected at " + address + ".");
    ControllerUp();
    return;
  }
  // A refused or unreachable controller, and a host name that is looked up in
  // the background and not found, arrive here rather than from Connect.
  ControllerAttemptFailed(code);
}

void CSimConnectModule::OnZLNEClosed(int /*code*/) {
  StopReconnecting();
  CloseConnection(std::nullopt);
}

void CSimConnectModule::OnZLNEClosedFrom(int code, unsigned connectionNumber) {
  (void)code;
  CloseConnection(connectionNumber);
}

void CSimConnectModule::CloseConnection(std::optional<unsigned> onlyConnection) {
  std::unique_ptr<CZelnoraSocketThread> stopping;
  {
    std::lock_guard<std::recursive_mutex> guard(moduleLock);
    // A close posted by a socket that a reload has replaced since is stale.
    if (onlyConnection && (!socket || socket->GetConnectionNumber() != *onlyConnection)) return;
    // The link closed by itself (a deliberate close comes without a number).
    if (onlyConnection) {
      ReportStatus(log, "CSimConnectModule::CloseConnection", "Controller at " + controllerAddress + " lost.");
      ControllerLost();
    }
    stopping = DetachController();
  }
  // Joined without the lock: the socket thread may be waiting to hand the
  // bridge a notification, which Stop abandons.
  if (stopping) stopping->Stop();
  // Cleared once the old thread can no longer report a connection, unless a
  // new connection was started meanwhile.
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  if (!socketThread) controllerConnected = false;
}

std::unique_ptr<CZelnoraSocketThread> CSimConnectModule::DetachController() {
  // Devices go first (joining any thread of theirs), while their boards and
  // the socket still exist.
  boardDevices.clear();
  deviceManager.RemoveAllDevices();
  boardsInUse.clear();
  socket = nullptr;
  return std::move(socketThread);
}

CSimConnectDevice* CSimConnectModule::FindBoardDevice(int connector) {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  auto found = boardDevices.find(connector);
  return found == boardDevices.end() ? nullptr : found->second;
}

CSimConnectDevice* CSimConnectModule::FindInputDevice(int connector) {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  // An input from a board the controller announced after the last discovery
  // belongs to no device yet: the mapped device serves the board it replaced.
  auto handed = boardsInUse.find(connector);
  if (handed == boardsInUse.end() || !socket || socket->GetBoard(connector) != handed->second) return nullptr;
  return FindBoardDevice(connector);
}

void CSimConnectModule::ReleaseConnector(int connector, CSimConnectDevice* keeper) {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  auto found = boardDevices.find(connector);
  if (found != boardDevices.end() && found->second != keeper) {
    found->second->RemoveBoard(connector);
  }
  if (found != boardDevices.end() && keeper == nullptr) boardDevices.erase(found);
  if (keeper == nullptr) boardsInUse.erase(connector);
}

void CSimConnectModule::OnZLNEChangeSwitch(int connector, int switchNumber, int state) {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  if (ignoreInputs) {
    log.Write(LogLevel::kNoteworthy, "CSimConnectModule::OnZLNEChangeSwitch",
              "Switch received, however we are currently ignorning them...\n");
    return;
  }
  if (CSimConnectDevice* device = FindInputDevice(connector)) device->ProcessSwitch(connector, switchNumber, state);
}

void CSimConnectModule::OnZLNEChangeEncoder(int connector, int encoder, int direction) {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  if (ignoreInputs) {
    log.Write(LogLevel::kNoteworthy, "CSimConnectModule::OnZLNEChangeEncoder",
              "Encoder changed, however we are currently ignorning them...\n");
    return;
  }
  if (CSimConnectDevice* device = FindInputDevice(connector)) device->ProcessEncoder(connector, encoder, direction);
}

void CSimConnectModule::OnZLNEChangeAnalog(int connector, int, int) { FindBoardDevice(connector); }

void CSimConnectModule::OnZLNEChangePWM(int connector, int) { FindBoardDevice(connector); }

void CSimConnectModule::OnZLNEChangeState(int state) {
  log.Write(LogLevel::kProgress, "CSimConnectModule::OnZLNEChangeState", "State changed to: %d\n", state);
  if (state == 2) {
    std::lock_guard<std::recursive_mutex> guard(moduleLock);
    ignoreInputs = true;
  } else if (state == 4) {
    DiscoverBoards();
  }
}

void CSimConnectModule::DiscoverBoards() {
  const char* tag = "CSimConnectModule::OnZLNEChangeState";
  // The whole discovery holds the module lock, so a teardown on the main
  // thread waits for it instead of deleting devices while they are set up.
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  for (int connector = 1; connector <= 8; ++connector) {
    if (!socket) {
      log.Write(LogLevel::kSevere, tag, "Missing pointer to socket class\n");
      continue;
    }
    std::shared_ptr<CZelnoraBoard> board = socket->GetBoard(connector);
    if (!board) {
      log.Write(LogLevel::kNoteworthy, tag, "No board in connector %d\n", connector);
      ReleaseConnector(connector, nullptr);
      continue;
    }
    log.Write(LogLevel::kNoteworthy, tag, "Have a board in connector %d\n", connector);
    log.Write(LogLevel::kProgress, tag, "Processing board: %.04X:%s\n", static_cast<unsigned>(board->GetBoardType()),
              board->GetBoardName().c_str());
    log.Write(LogLevel::kProgress, tag, "Clearing the displays\n");
    board->Clear();

    DeviceCreateParams params;
    params.hSimConnect = hSimConnect.load();
    params.iniFilePath = &iniFilePath;
    params.boardType = board->GetBoardType();
    params.menuEventId = static_cast<int>(kMenuMain);
    params.log = &log;
    log.Write(LogLevel::kProgress, tag, "Getting the correct module from the device factory\n");
    CSimConnectDevice* device = deviceManager.FindOrCreateDevice(params);
    // A connector whose panel was swapped for another kind leaves its old device.
    ReleaseConnector(connector, device);
    if (device) {
      log.Write(LogLevel::kProgress, tag, "Found our device module, adding this board\n");
      device->AddBoard(board, avionicsOn.load(), panelLightOn.load());
      boardDevices[connector] = device;
      boardsInUse[connector] = board;
    } else {
      log.Write(LogLevel::kNoteworthy, tag, "No modules available for this board type %.04X\n",
                static_cast<unsigned>(board->GetBoardType()));
    }
    // Room for the controller after the board's commands, kept by the send
    // queue: nothing sleeps here.
    board->Gap(std::chrono::milliseconds(kDiscoveryPauseMs));
  }
  ignoreInputs = false;
  log.Write(LogLevel::kProgress, tag, "Checking if any radio needs configuration\n");
  deviceManager.CheckAndConfigure();
}

void CSimConnectModule::ConnectController() {
  if (!HasSocketThread()) {
    // Started and waited for without the lock.
    std::unique_ptr<CZelnoraSocketThread> started = CZelnoraSocketThread::Start(GetWindow());
    std::unique_ptr<CZelnoraSocketThread> surplus;  // another start won meanwhile
    {
      std::lock_guard<std::recursive_mutex> guard(moduleLock);
      if (!socketThread) {
        socketThread = std::move(started);
        socket = socketThread ? socketThread->GetSocket() : nullptr;
      } else {
        surplus = std::move(started);
      }
    }
    if (surplus) surplus->Stop();
  }

  if (hostname.empty()) {
    if (simRunning) {
      ShowText(kNeedsSetUpText, SIMCONNECT_TEXT_TYPE_PRINT_RED, 5.0f);
      return;
    }
    ui->FindWindow(kSimulatorWindowClass);  // the box's owner when the simulator shows one
    platform::MessageResult answer = ui->MessageBox(
        "Zelnora Ethernet Radios hostname not set.\n\nWould you like to set this now (You can set it from the "
        "addon's menu at any time)?",
        "Zelnora Ethernet Radio", platform::MessageButtons::YesNo, platform::MessageIcon::Question);
    if (answer == platform::MessageResult::Yes) ConfigureSettings();
    return;
  }

  if (!portProblem.empty()) {
    ReportStatus(log, "CSimConnectModule::ConnectController", "The controller port " + portProblem);
    if (simRunning) ReportInvalidPort();
    return;
  }

  int error = 0;
  {
    // Held while the connection starts (a name is looked up in the background,
    // so this does not block), so the bridge cannot delete the socket meanwhile.
    std::lock_guard<std::recursive_mutex> guard(moduleLock);
    if (!socket) {
      if (simRunning && showMsgNoControllers)
        ShowText("Unable to load Zelnora Ethernet Socket.", SIMCONNECT_TEXT_TYPE_PRINT_RED, 5.0f);
      return;
    }
    controllerAddress = hostname + ":" + std::to_string(port);
    if (socket->Connect(hostname, static_cast<unsigned>(port))) return;
    error = platform::AsyncSocket::GetLastError();
  }
  if (error == platform::kWSAEWOULDBLOCK) return;
  if (error == platform::kWSAEINVAL) error = platform::kWSAHOST_NOT_FOUND;
  ControllerAttemptFailed(error);
}

void CSimConnectModule::ControllerLost() {
  if (!reconnectController) return;
  bool outageBegins = false;
  std::chrono::milliseconds pause{};
  {
    std::lock_guard<std::recursive_mutex> guard(moduleLock);
    pause = reconnectBackoff.NextPause(&outageBegins);
  }
  log.Write(LogLevel::kNoteworthy, "CSimConnectModule::ControllerLost",
            "Controller connection lost, trying again in %d ms\n", static_cast<int>(pause.count()));
  if (reconnectTimer) reconnectTimer->Schedule(pause);
  if (outageBegins && showMsgNoControllers)
    ShowText("Connection to the Zelnora Ethernet Controller lost. Reconnecting...", SIMCONNECT_TEXT_TYPE_PRINT_RED,
             10.0f);
}

void CSimConnectModule::ControllerAttemptFailed(int error) {
  // Without self-recovery every failed attempt is an outage of its own.
  bool outageBegins = true;
  if (reconnectController) {
    std::chrono::milliseconds pause{};
    {
      std::lock_guard<std::recursive_mutex> guard(moduleLock);
      pause = reconnectBackoff.NextPause(&outageBegins);
    }
    log.Write(LogLevel::kNoteworthy, "CSimConnectModule::ControllerAttemptFailed",
              "Controller connection failed (%d), trying again in %d ms\n", error, static_cast<int>(pause.count()));
    if (reconnectTimer) reconnectTimer->Schedule(pause);
  }
  // The red text comes once per outage, and only into a running simulation.
  if (outageBegins && simRunning) ReportConnectError(error);
}

void CSimConnectModule::ControllerUp() {
  bool wasOut = false;
  {
    std::lock_guard<std::recursive_mutex> guard(moduleLock);
    wasOut = reconnectBackoff.EndOutage();
  }
  if (reconnectTimer) reconnectTimer->Cancel();
  if (!wasOut) return;
  log.Write(LogLevel::kNoteworthy, "CSimConnectModule::ControllerUp", "Controller connection is back\n");
  if (showMsgNoControllers)
    ShowText("Zelnora Ethernet Controller connected again.", SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 5.0f);
}

void CSimConnectModule::StopReconnecting() {
  {
    std::lock_guard<std::recursive_mutex> guard(moduleLock);
    reconnectBackoff.EndOutage();
  }
  reconnectDue = false;
  if (reconnectTimer) reconnectTimer->Cancel();
}

void CSimConnectModule::ReconnectControllerIfDue() {
  if (!reconnectDue.exchange(false) || !reconnectController || hostname.empty()) return;
  log.Write(LogLevel::kNoteworthy, "CSimConnectModule::ReconnectControllerIfDue",
            "Connecting to the controller again\n");
  ConnectController();
}

void CSimConnectModule::ReportConnectError(int error) {
  if (!showMsgNoControllers) return;
  char reason[64];
  std::optional<std::string> known = platform::GetSocketErrorText(error);
  if (!known) std::snprintf(reason, sizeof reason, "Unknown error 0x%0lX", static_cast<unsigned long>(error));
  char text[512];
  std::snprintf(text, sizeof text, "Error connecting to Zelnora Ethernet Controller\n%d: %s", error,
                known ? known->c_str() : reason);
  ShowText(text, SIMCONNECT_TEXT_TYPE_PRINT_RED, 10.0f);
}

void CSimConnectModule::ReportInvalidPort() {
  if (!showMsgNoControllers) return;
  char text[384];
  std::snprintf(text, sizeof text, "Error connecting to Zelnora Ethernet Controller\n%d: The port %s.",
                platform::kWSAEINVAL, portProblem.c_str());
  ShowText(text, SIMCONNECT_TEXT_TYPE_PRINT_RED, 10.0f);
}

void CSimConnectModule::ClearAllBoardDisplays() {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  for (const auto& [connector, device] : boardDevices) {
    log.Write(LogLevel::kProgress, "CSimConnectModule::ClearAllBoardDisplays", "Clearing displays on %d\n", connector);
    device->Event_ClearAllDisplays();
  }
}

void CSimConnectModule::CloseController() {
  ClearAllBoardDisplays();
  OnZLNEClosed(0);
}

void CSimConnectModule::ShowText(const std::string& text, SIMCONNECT_TEXT_TYPE type, float seconds) {
  std::string copy = text;
  SimConnect_Text(hSimConnect.load(), type, seconds, kTextEvent, static_cast<DWORD>(copy.size() + 1), copy.data());
}

bool CSimConnectModule::IsControllerConnected() const {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  return controllerConnected;
}

bool CSimConnectModule::HasSocketThread() const {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  return socketThread != nullptr;
}

int CSimConnectModule::GetConnectedBoardCount() const {
  std::lock_guard<std::recursive_mutex> guard(moduleLock);
  return socket ? socket->GetBoardCount() : 0;
}

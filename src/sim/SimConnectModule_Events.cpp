/*
 * Handles each SimConnect message on the main thread. InternalDispatchProc switches on the message
 * id and updates the module's own state: simRunning, the light flags, simulatorQuit and the quit
 * event. It also acts on add-on menu events, then passes the message to the device manager, so the
 * devices see the module's state already changed. SetLightStates stores each flag before
 * broadcasting it, which SeedDevice relies on for boards added meanwhile.
 */
#include <chrono>

#include "log/ModulePaths.h"
#include "sim/ModuleConstants.h"
#include "sim/ModuleIds.h"
#include "sim/ModuleSubscriptions.h"
#include "sim/SimConnectModule.h"
#include "simconnect/simulator_profile.h"

void CSimConnectModule::InternalDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) {
  const char* tag = "CSimConnectModule::InternalDispatchProc";
  switch (pData->dwID) {
    case SIMCONNECT_RECV_ID_OPEN: {
      const auto* open = reinterpret_cast<SIMCONNECT_RECV_OPEN*>(pData);
      // The profile known for the handle is preferred. FromOpenAnswer is used only when the handle
      // has none.
      session.LogOpen(open, simconnect::SimulatorProfileOf(hSimConnect.load())
                                .value_or(simconnect::SimulatorProfile::FromOpenAnswer(*open, 4)));
      UpdateTrayIcon();
      break;
    }
    // Setting the quit event ends the dispatch loop. simulatorQuit makes EndReason report that the
    // simulator quit.
    case SIMCONNECT_RECV_ID_QUIT:
      log.Write(LogLevel::kProgress, tag, "SimConnect requested a quit.");
      simulatorQuit = true;
      if (hQuitEvent) hQuitEvent->Set();
      break;
    case SIMCONNECT_RECV_ID_EVENT: {
      auto* event = reinterpret_cast<SIMCONNECT_RECV_EVENT*>(pData);
      switch (event->uEventID) {
        case kMenuReload:
          log.Write(LogLevel::kProgress, tag, "Reload Zelnora Ethernet Controller choosen");
          ReloadController();
          break;
        case kMenuAbout:
          log.Write(LogLevel::kProgress, tag, "About modules choosen");
          Event_About();
          break;
        case kMenuConfiguration:
          log.Write(LogLevel::kProgress, tag, "Board configuration");
          ConfigureSettings();
          // Returning here skips the hand-off to the device manager at the end of this function.
          return;  // the devices never see this one
        case kEventSimStart:
          log.Write(LogLevel::kProgress, tag, "Sim Start");
          Event_SIMStart();
          break;
        case kEventSimStop:
          log.Write(LogLevel::kProgress, tag, "Sim Stop");
          Event_SIMStop();
          break;
        default:
          break;
      }
      break;
    }
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA:
      SetLightStates(pData, cbData);
      break;
    case SIMCONNECT_RECV_ID_SYSTEM_STATE: {
      auto* state = reinterpret_cast<SIMCONNECT_RECV_SYSTEM_STATE*>(pData);
      // Only the answer to kRequestSimState is taken. A dwInteger of 1 means running, and any
      // other value means stopped.
      if (state->dwRequestID != kRequestSimState) break;
      log.Write(LogLevel::kProgress, tag, "Sim state: %d", static_cast<int>(state->dwInteger));
      Event_Sim(state->dwInteger == 1);
      break;
    }
    default:
      break;
  }
  // Every message except the configuration menu event reaches the devices here.
  deviceManager.SimConnectModuleDispatchProc(pData, cbData);
}

void CSimConnectModule::SetLightStates(SIMCONNECT_RECV* pData, DWORD cbData) {
  const char* tag = "CSimConnectModule::InternalDispatchProc";
  ReadLightStates(pData, cbData, [&](DWORD datum, int state) {
    if (datum == kDatumPanelLight) {
      log.Write(LogLevel::kProgress, tag, "SIM Panel Lights: %d", state);
      // The flag is stored before the broadcast. A board added in between then gets the new value
      // either through SeedDevice or through the broadcast.
      panelLightOn = state != 0;
      deviceManager.Event_PanelLight(state != 0);
    } else if (datum == kDatumAvionics) {
      log.Write(LogLevel::kProgress, tag, "SIM Avionics master switch: %d", state);
      avionicsOn = state != 0;
      deviceManager.Event_AvionicsMasterSwitch(state != 0);
    }
  });
}

void CSimConnectModule::ReloadController() {
  texts.Show("Reloading controller......", SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 5.0f);
  link.CloseController();
  // Clears any pending connect request, so that it cannot reconnect before the scheduled pause has
  // passed.
  connectDue = false;
  // The pause before connecting again is the link's timer's, so that the
  // dispatch goes on meanwhile.
  link.ScheduleConnect(std::chrono::milliseconds(kControllerReconnectPauseMs));
}

void CSimConnectModule::Event_SIMStart() {
  log.Write(LogLevel::kProgress, "CSimConnectModule::Event_SIMStart", "Processing");
  simRunning = true;
  // Connects only when no socket thread exists yet, so a repeated start does not restart an
  // existing link.
  if (!link.HasSocketThread()) ConnectController();
  deviceManager.Event_SIMStart();
}

void CSimConnectModule::Event_SIMStop() {
  log.Write(LogLevel::kProgress, "CSimConnectModule::Event_SIMStop", "Processing");
  simRunning = false;
  deviceManager.Event_SIMStop();
}

void CSimConnectModule::Event_Sim(bool running) {
  log.Write(LogLevel::kProgress, "CSimConnectModule::Event_Sim", "State %d", running ? 1 : 0);
  simRunning = running;
  // A stop does not disconnect the controller. It only clears simRunning and tells the devices.
  if (running && !link.HasSocketThread()) ConnectController();
  deviceManager.Event_Sim(running);
}

void CSimConnectModule::Event_About() {
  std::string text = appName + " driver";
  text += " v" + GetFileVersionString(platform::GetRunningModule()) + " - ";
  text += link.IsConnected() ? "Connected" : "Not connected";
  // With 3 devices and 1 board, the text ends "\n\t3 loaded drivers\n\t1 connected board(s)."
  text += "\n\t" + std::to_string(deviceManager.GetDeviceCount()) + " loaded drivers\n\t";
  text += std::to_string(link.GetBoardCount()) + " connected board(s).";
  texts.Show(text, SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 8.0f);
  log.Write(LogLevel::kProgress, "CSimConnectModule::Event_About", "About: %s", text.c_str());
}

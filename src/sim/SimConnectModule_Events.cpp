#include <chrono>
#include <cstddef>
#include <cstring>

#include "log/ModulePaths.h"
#include "sim/ModuleConstants.h"
#include "sim/ModuleIds.h"
#include "sim/SimConnectModule.h"

void CSimConnectModule::InternalDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) {
  const char* tag = "CSimConnectModule::InternalDispatchProc";
  switch (pData->dwID) {
    case SIMCONNECT_RECV_ID_OPEN: {
      auto* open = reinterpret_cast<SIMCONNECT_RECV_OPEN*>(pData);
      log.Write(LogLevel::kProgress, tag, "Application Name: %.255s", open->szApplicationName);
      log.Write(LogLevel::kProgress, tag, "SimConnect Version: %d.%d.%d.%d\n",
                static_cast<int>(open->dwSimConnectVersionMajor), static_cast<int>(open->dwSimConnectVersionMinor),
                static_cast<int>(open->dwSimConnectBuildMajor), static_cast<int>(open->dwSimConnectBuildMinor));
      log.Write(LogLevel::kProgress, tag, "Simulator Version: %d.%d.%d.%d\n",
                static_cast<int>(open->dwApplicationVersionMajor), static_cast<int>(open->dwApplicationVersionMinor),
                static_cast<int>(open->dwApplicationBuildMajor), static_cast<int>(open->dwApplicationBuildMinor));
      break;
    }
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
      if (state->dwRequestID != kRequestSimState) break;
      log.Write(LogLevel::kProgress, tag, "Sim state: %d", static_cast<int>(state->dwInteger));
      Event_Sim(state->dwInteger == 1);
      break;
    }
    default:
      break;
  }
  deviceManager.SimConnectModuleDispatchProc(pData, cbData);
}

void CSimConnectModule::SetLightStates(SIMCONNECT_RECV* pData, DWORD cbData) {
  const char* tag = "CSimConnectModule::InternalDispatchProc";
  auto* data = reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData);
  if (data->dwRequestID != kRequestMiscData) return;
  // Tagged pairs of (datum id, 32-bit value), bounded by the message size.
  const std::size_t offset = offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData);
  const auto* bytes = reinterpret_cast<const unsigned char*>(pData);
  for (std::size_t i = 0; i < data->dwDefineCount && offset + (i + 1) * 8 <= cbData; ++i) {
    DWORD datum = 0;
    DWORD value = 0;
    std::memcpy(&datum, bytes + offset + i * 8, 4);
    std::memcpy(&value, bytes + offset + i * 8 + 4, 4);
    const int state = static_cast<int>(value & 0xFF);
    if (datum == kDatumPanelLight) {
      log.Write(LogLevel::kProgress, tag, "SIM Panel Lights: %d", state);
      panelLightOn = state != 0;
      deviceManager.Event_PanelLight(state != 0);
    } else if (datum == kDatumAvionics) {
      log.Write(LogLevel::kProgress, tag, "SIM Avionics master switch: %d", state);
      avionicsOn = state != 0;
      deviceManager.Event_AvionicsMasterSwitch(state != 0);
    }
  }
}

void CSimConnectModule::ReloadController() {
  texts.Show("Reloading controller......", SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 5.0f);
  link.CloseController();
  connectDue = false;
  // The pause before connecting again is the link's timer's, so that the
  // dispatch goes on meanwhile.
  link.ScheduleConnect(std::chrono::milliseconds(kControllerReconnectPauseMs));
}

void CSimConnectModule::Event_SIMStart() {
  log.Write(LogLevel::kProgress, "CSimConnectModule::Event_SIMStart", "Processing");
  simRunning = true;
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
  if (running && !link.HasSocketThread()) ConnectController();
  deviceManager.Event_Sim(running);
}

void CSimConnectModule::Event_About() {
  std::string text = appName + " driver";
  text += " v" + GetFileVersionString(platform::GetRunningModule()) + " - ";
  text += link.IsConnected() ? "Connected" : "Not connected";
  text += "\n\t" + std::to_string(deviceManager.GetDeviceCount()) + " loaded drivers\n\t";
  text += std::to_string(link.GetBoardCount()) + " connected board(s).";
  texts.Show(text, SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 8.0f);
  log.Write(LogLevel::kProgress, "CSimConnectModule::Event_About", "About: %s", text.c_str());
}

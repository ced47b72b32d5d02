#include "sim/ModuleSubscriptions.h"

#include <cstddef>
#include <cstring>

#include "sim/ModuleIds.h"

void SimConnectEvents_Add(HANDLE hSimConnect, const std::string& appName, CModuleLog& log) {
  const char* tag = "CSimConnectModule::SimConnectEvents_Add";
  log.Write(LogLevel::kProgress, tag, "Adding menu items\n");
  SimConnect_MenuAddItem(hSimConnect, appName.c_str(), kMenuMain, 0);
  SimConnect_MenuAddSubItem(hSimConnect, kMenuMain, "Reload controller", kMenuReload, 0);
  SimConnect_MenuAddSubItem(hSimConnect, kMenuMain, "Configuration...", kMenuConfiguration, 0);
  SimConnect_MenuAddSubItem(hSimConnect, kMenuMain, "About...", kMenuAbout, 0);

  log.Write(LogLevel::kProgress, tag, "Subscribing to system events and states\n");
  SimConnect_SubscribeToSystemEvent(hSimConnect, kEventSimStart, "SimStart");
  SimConnect_SubscribeToSystemEvent(hSimConnect, kEventSimStop, "SimStop");
  SimConnect_RequestSystemState(hSimConnect, kRequestSimState, "Sim");

  log.Write(LogLevel::kProgress, tag, "Adding misc data\n");
  SimConnect_AddToDataDefinition(hSimConnect, kDefinitionMisc, "LIGHT PANEL", "BOOL", SIMCONNECT_DATATYPE_INT32, 0.0f,
                                 kDatumPanelLight);
  SimConnect_AddToDataDefinition(hSimConnect, kDefinitionMisc, "AVIONICS MASTER SWITCH", "BOOL",
                                 SIMCONNECT_DATATYPE_INT32, 0.0f, kDatumAvionics);

  log.Write(LogLevel::kProgress, tag, "Requesting data on sim object\n");
  HRESULT hr = SimConnect_RequestDataOnSimObject(
      hSimConnect, kRequestMiscData, kDefinitionMisc, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME,
      SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED, 0, 0, 0);
  log.Write(LogLevel::kProgress, tag, "RequestDataOnSimObject returned: %.08X\n", static_cast<unsigned>(hr));
}

void SimConnectEvents_Remove(HANDLE hSimConnect, CModuleLog& log) {
  SimConnect_RequestDataOnSimObject(hSimConnect, kRequestMiscData, kDefinitionMisc, SIMCONNECT_OBJECT_ID_USER,
                                    SIMCONNECT_PERIOD_NEVER, 0, 0, 0, 0);
  SimConnect_UnsubscribeFromSystemEvent(hSimConnect, kEventSimStop);
  SimConnect_UnsubscribeFromSystemEvent(hSimConnect, kEventSimStart);
  SimConnect_ClearDataDefinition(hSimConnect, kDefinitionMisc);
  log.Write(LogLevel::kProgress, "CSimConnectModule::SimConnectEvents_Remove", "Removing menu items\n");
  SimConnect_MenuDeleteSubItem(hSimConnect, kMenuMain, kMenuAbout);
  SimConnect_MenuDeleteSubItem(hSimConnect, kMenuMain, kMenuConfiguration);
  SimConnect_MenuDeleteSubItem(hSimConnect, kMenuMain, kMenuReload);
  SimConnect_MenuDeleteItem(hSimConnect, kMenuMain);
}

void ReadLightStates(const SIMCONNECT_RECV* pData, DWORD cbData, const std::function<void(DWORD, int)>& apply) {
  const auto* data = reinterpret_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData);
  if (data->dwRequestID != kRequestMiscData) return;
  // Tagged pairs of (datum id, 32-bit value), bounded by the message size.
  const std::size_t offset = offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData);
  const auto* bytes = reinterpret_cast<const unsigned char*>(pData);
  for (std::size_t i = 0; i < data->dwDefineCount && offset + (i + 1) * 8 <= cbData; ++i) {
    DWORD datum = 0;
    DWORD value = 0;
    std::memcpy(&datum, bytes + offset + i * 8, 4);
    std::memcpy(&value, bytes + offset + i * 8 + 4, 4);
    apply(datum, static_cast<int>(value & 0xFF));
  }
}

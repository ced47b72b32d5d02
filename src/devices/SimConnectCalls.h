// The devices' SimConnect calls made over an open handle (ISimulatorCalls),
// as the devices made them directly before: same arguments, same packets.
#pragma once
#include "devices/SimulatorCalls.h"

class SimConnectCalls : public ISimulatorCalls {
 public:
  // The handle may be null: every call then fails as SimConnect's do.
  explicit SimConnectCalls(HANDLE handle) : handle_(handle) {}

  HRESULT TransmitClientEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data) override;
  HRESULT MapClientEventToSimEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, const char* eventName) override;
  HRESULT AddToDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition, const char* datumName, const char* unitsName,
                              SIMCONNECT_DATATYPE datumType, DWORD datumId) override;
  HRESULT ClearDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition) override;
  HRESULT RequestDataOnSimObject(SIMCONNECT_DATA_REQUEST_ID request, SIMCONNECT_DATA_DEFINITION_ID definition,
                                 SIMCONNECT_PERIOD period, SIMCONNECT_DATA_REQUEST_FLAG flags) override;
  HRESULT SetDataOnSimObject(SIMCONNECT_DATA_DEFINITION_ID definition, DWORD size, void* data) override;
  HRESULT Text(SIMCONNECT_TEXT_TYPE type, float seconds, SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD size,
               void* data) override;
  HRESULT MenuAddSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId, const char* item,
                         SIMCONNECT_CLIENT_EVENT_ID itemEventId, DWORD data) override;
  HRESULT MenuDeleteSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId, SIMCONNECT_CLIENT_EVENT_ID itemEventId) override;
  std::optional<simconnect::SimulatorProfile> Profile() const override;

 private:
  const HANDLE handle_;
};

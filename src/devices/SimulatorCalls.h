// The SimConnect calls a radio device makes: the seam between the devices and
// the simulator. SimConnectCalls makes them over an open handle; tests put a
// recording simulator in its place.
#pragma once
#include <optional>

#include "simconnect/simconnect.h"
#include "simconnect/simulator_profile.h"

class ISimulatorCalls {
 public:
  virtual ~ISimulatorCalls() = default;

  // Each call returns what its SimConnect function returns: S_OK when the
  // packet was sent, a failure (E_FAIL: the link is broken) otherwise. Errors
  // the simulator finds arrive later as exceptions. Any thread; a call may
  // stall while the simulator does not read, so none is made under a lock.

  // The event for the user's aircraft, at the highest priority.
  virtual HRESULT TransmitClientEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data) = 0;
  virtual HRESULT MapClientEventToSimEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, const char* eventName) = 0;
  virtual HRESULT AddToDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition, const char* datumName,
                                      const char* unitsName, SIMCONNECT_DATATYPE datumType, DWORD datumId) = 0;
  virtual HRESULT ClearDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition) = 0;
  // The user's aircraft's data of `definition`, each `period` (NEVER stops it).
  virtual HRESULT RequestDataOnSimObject(SIMCONNECT_DATA_REQUEST_ID request, SIMCONNECT_DATA_DEFINITION_ID definition,
                                         SIMCONNECT_PERIOD period, SIMCONNECT_DATA_REQUEST_FLAG flags) = 0;
  // Sets the user's aircraft's data of `definition` to the `size` bytes at `data`.
  virtual HRESULT SetDataOnSimObject(SIMCONNECT_DATA_DEFINITION_ID definition, DWORD size, void* data) = 0;
  virtual HRESULT Text(SIMCONNECT_TEXT_TYPE type, float seconds, SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD size,
                       void* data) = 0;
  virtual HRESULT MenuAddSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId, const char* item,
                                 SIMCONNECT_CLIENT_EVENT_ID itemEventId, DWORD data) = 0;
  virtual HRESULT MenuDeleteSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId, SIMCONNECT_CLIENT_EVENT_ID itemEventId) = 0;

  // What the simulator can do, from its answer to Open; nullopt before that.
  // Never waits.
  virtual std::optional<simconnect::SimulatorProfile> Profile() const = 0;

 protected:
  ISimulatorCalls() = default;
  ISimulatorCalls(const ISimulatorCalls&) = default;
  ISimulatorCalls& operator=(const ISimulatorCalls&) = default;
};

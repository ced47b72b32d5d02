/*
 * Forwards each ISimulatorCalls method to the SimConnect function of the same name over handle_,
 * adding the fixed arguments the devices use: the user's aircraft as the object, default flags, a
 * zero epsilon and zero origin, interval and limit. Each method returns SimConnect's HRESULT as it
 * is, and none keeps state between calls, so the same object serves every request of a device.
 */
#include "devices/SimConnectCalls.h"

HRESULT SimConnectCalls::TransmitClientEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data) {
  // Events go to the user's aircraft; with GROUPID_IS_PRIORITY the group argument carries the
  // highest priority instead of a notification group.
  return SimConnect_TransmitClientEvent(handle_, SIMCONNECT_OBJECT_ID_USER, eventId, data,
                                        SIMCONNECT_GROUP_PRIORITY_HIGHEST, SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY);
}

HRESULT SimConnectCalls::MapClientEventToSimEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, const char* eventName) {
  return SimConnect_MapClientEventToSimEvent(handle_, eventId, eventName);
}

HRESULT SimConnectCalls::AddToDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition, const char* datumName,
                                             const char* unitsName, SIMCONNECT_DATATYPE datumType, DWORD datumId) {
  // Epsilon 0: any change of the datum counts when a request asks for changed data only.
  return SimConnect_AddToDataDefinition(handle_, definition, datumName, unitsName, datumType, 0.0f, datumId);
}

HRESULT SimConnectCalls::ClearDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition) {
  return SimConnect_ClearDataDefinition(handle_, definition);
}

HRESULT SimConnectCalls::RequestDataOnSimObject(SIMCONNECT_DATA_REQUEST_ID request,
                                                SIMCONNECT_DATA_DEFINITION_ID definition, SIMCONNECT_PERIOD period,
                                                SIMCONNECT_DATA_REQUEST_FLAG flags) {
  // Origin, interval and limit are 0: data comes every period from the first one, with no limit on
  // the count.
  return SimConnect_RequestDataOnSimObject(handle_, request, definition, SIMCONNECT_OBJECT_ID_USER, period, flags, 0, 0,
                                           0);
}

HRESULT SimConnectCalls::SetDataOnSimObject(SIMCONNECT_DATA_DEFINITION_ID definition, DWORD size, void* data) {
  // Array count 0 sets a single item of `size` bytes, read from `data`, on the user's aircraft.
  return SimConnect_SetDataOnSimObject(handle_, definition, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_DATA_SET_FLAG_DEFAULT,
                                       0, size, data);
}

HRESULT SimConnectCalls::Text(SIMCONNECT_TEXT_TYPE type, float seconds, SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD size,
                              void* data) {
  return SimConnect_Text(handle_, type, seconds, eventId, size, data);
}

HRESULT SimConnectCalls::MenuAddSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId, const char* item,
                                        SIMCONNECT_CLIENT_EVENT_ID itemEventId, DWORD data) {
  return SimConnect_MenuAddSubItem(handle_, menuEventId, item, itemEventId, data);
}

HRESULT SimConnectCalls::MenuDeleteSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId,
                                           SIMCONNECT_CLIENT_EVENT_ID itemEventId) {
  return SimConnect_MenuDeleteSubItem(handle_, menuEventId, itemEventId);
}

std::optional<simconnect::SimulatorProfile> SimConnectCalls::Profile() const {
  // Derived from handle_ by simconnect::SimulatorProfileOf; an empty result means no profile is
  // known for it.
  return simconnect::SimulatorProfileOf(handle_);
}

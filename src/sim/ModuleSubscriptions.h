// What the module registers with the simulator on each connection: the
// add-on menu, the system events and states, and the avionics and panel
// light data; and taking it back before the connection closes.
#pragma once
#include <functional>
#include <string>

#include "log/ModuleLog.h"
#include "simconnect/simconnect.h"

void SimConnectEvents_Add(HANDLE hSimConnect, const std::string& appName, CModuleLog& log);
void SimConnectEvents_Remove(HANDLE hSimConnect, CModuleLog& log);

// Calls `apply` with each (datum id, state) pair of a data message of the
// module's own request, in the message's order; reads only within `cbData`.
void ReadLightStates(const SIMCONNECT_RECV* pData, DWORD cbData, const std::function<void(DWORD, int)>& apply);

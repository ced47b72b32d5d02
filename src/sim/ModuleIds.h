// The module's own identifiers on the SimConnect handle (devices use 201 and up).
#pragma once
#include "simconnect/simconnect.h"

inline constexpr SIMCONNECT_CLIENT_EVENT_ID kMenuMain = 1;
inline constexpr SIMCONNECT_CLIENT_EVENT_ID kMenuReload = 2;
inline constexpr SIMCONNECT_CLIENT_EVENT_ID kMenuAbout = 3;
inline constexpr SIMCONNECT_CLIENT_EVENT_ID kMenuConfiguration = 5;
inline constexpr SIMCONNECT_CLIENT_EVENT_ID kEventSimStart = 7;
inline constexpr SIMCONNECT_CLIENT_EVENT_ID kEventSimStop = 8;
inline constexpr SIMCONNECT_CLIENT_EVENT_ID kTextEvent = 9;

inline constexpr SIMCONNECT_DATA_REQUEST_ID kRequestSimState = 1;
inline constexpr SIMCONNECT_DATA_REQUEST_ID kRequestMiscData = 2;

inline constexpr SIMCONNECT_DATA_DEFINITION_ID kDefinitionMisc = 1;
inline constexpr DWORD kDatumPanelLight = 1;
inline constexpr DWORD kDatumAvionics = 2;

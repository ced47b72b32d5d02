#pragma once
#include <chrono>

#include "ui/ui.h"

// Name of the event that ends the dispatch loop; any process may set it.
inline constexpr const char kQuitEventName[] = "{C3A95E12-7F4B-4D8E-A1B6-2E9F0C84D573}";
// Name of the event a -Settings run sets after its OK: the running instance
// reads the settings file again.
inline constexpr const char kSettingsEventName[] = "{8E4D2B71-5C09-4F3A-B6E8-D17A29C0F456}";

// Pause between attempts to open the simulator connection.
inline constexpr unsigned kOpenRetryMs = 2000;
// Run's result when SimConnect cannot be opened and ExitOnConnectError is 1.
inline constexpr int kOpenFailedStatus = 1;
// The dispatch loop's wait on the quit event between two dispatch calls where
// the SimConnect library has nothing to wait on (a named pipe).
inline constexpr unsigned kDispatchIntervalMs = 10;
// Pause between dropping the controller and connecting it again.
inline constexpr unsigned kControllerReconnectPauseMs = 500;
// Discovery pause after each occupied connector.
inline constexpr unsigned kDiscoveryPauseMs = 20;
// How long a deliberate close waits for the controller to take the lines
// still queued (the cleared displays: a few 4 ms rooms each).
inline constexpr std::chrono::milliseconds kLastLinesLimit{1000};
// The simulator's main window class, owner of our message boxes and dialog.
using dialogs::kSimulatorWindowClass;
// The controller's factory network name, proposed when no host name is stored.
inline constexpr const char kControllerFactoryHostname[] = "zelnora-eth";
inline constexpr int kDefaultControllerPort = 10346;

// Shown in the simulator when the controller is to be connected but no host
// name is stored: says where to set it.
inline constexpr const char kNeedsSetUpText[] =
    "Zelnora Ethernet Radios need to be set up: Add-ons menu, Zelnora Ethernet Radios, Configuration...";

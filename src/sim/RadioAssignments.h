// Forgetting the single radios' roles, as the add-on menu's "Reset SINGLE
// Radio Assignments" does once confirmed, for the ways in that have no
// simulator menu: the settings dialog's "Reset radio assignments" and the
// notification-area icon.
#pragma once
#include <string>

#include "devices/SimConnectDeviceManager.h"

// Removes every single radio's stored role from section [Board] of `iniFile`
// (the multi-COM panels' channels stay), in one atomic write. True when
// nothing had to go or the file was written.
[[nodiscard]] bool RemoveSingleRadioRoles(const std::string& iniFile);

// Main thread: hands the live devices the confirmed answer to the reset menu,
// the very message the simulator sends when the user picks "Yes - Reset
// assignments": the single radios forget their roles and ask for them again.
void AskForRadioRolesAgain(CSimConnectDeviceManager& devices);

// Entering the program into, and removing it from, the simulators' add-on launch lists.
#pragma once
#include <string>

class CModuleLog;
namespace platform {
class Ui;
}

// Both return 0 on success; failures are reported to the user by the functions themselves.
int RegisterInLaunchLists(const std::string& appName, CModuleLog& log, platform::Ui& ui);
int UnregisterFromLaunchLists(const std::string& appName, CModuleLog& log, platform::Ui& ui);

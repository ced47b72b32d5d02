#include "registration/LaunchLists.h"

#include "log/ModuleLog.h"

// Launch-list editing is not built yet: both operations only note the request.
int RegisterInLaunchLists(const std::string& appName, CModuleLog& log, platform::Ui&) {
  log.Write(0, "RegisterInLaunchLists", "Launch-list registration of %s is not available in this build\n",
            appName.c_str());
  return 0;
}

int UnregisterFromLaunchLists(const std::string& appName, CModuleLog& log, platform::Ui&) {
  log.Write(0, "UnregisterFromLaunchLists", "Launch-list removal of %s is not available in this build\n",
            appName.c_str());
  return 0;
}

#include "app/CommandLineHelp.h"

#include "app/AppConstants.h"
#include "log/ModulePaths.h"
#include "platform/paths.h"
#include "simconnect/client_config.h"

std::string UsageText() {
  const std::string folder = ModuleDataFolderPath();
  std::string cfgFolders;
  for (const std::string& searched : simconnect::DefaultConfigSources().searchFolders)
    cfgFolders += (cfgFolders.empty() ? "" : ", ") + searched;
  std::string text;
  text += std::string("Usage: ") + kProgramName + " [-RegisterFSx | -UnregisterFSx | -Settings | --help | --version]\n";
  text += "\n";
  text += "Couples the radio panels of a Zelnora Ethernet I/O controller to the flight simulator.\n";
  text += "\n";
  text += "  (no switch)      connect to the simulator and the controller and run until the\n";
  text += "                   simulator quits, Ctrl+C or SIGTERM; a second instance ends at once\n";
  text += "  -RegisterFSx     enter the program into the add-on launch list (EXE.XML) of every\n";
  text += "                   installed simulator, then end\n";
  text += "  -UnregisterFSx   remove it from those launch lists, then end\n";
  text += "  -Settings        show the settings dialog (controller, flags, reset of the radio\n";
  text += "                   assignments), then end; a running instance takes the new settings\n";
  text += "  --help, -h, /?   show this text\n";
  text += "  --version        show the version\n";
  text += "RegisterFSx, UnregisterFSx and Settings take \"-\" or \"/\" and any letter case.\n";
  text += "\n";
  text += "Files:\n";
  text += "  " + platform::JoinPath(folder, std::string(kAppDisplayName) + ".ini") + "\n";
  text += "      the settings (section [Config]: Hostname, Port, Debug, ExitOnConnectError, ...)\n";
  text += "  " + platform::JoinPath(folder, std::string(kAppDisplayName) + ".log") + "\n";
  text += "      the diagnostic log, written with Debug=1\n";
  text += "  SimConnect.cfg, looked for in " + cfgFolders + "\n";
  text += "      where the simulator is reached (section [SimConnect]: Address, Port)\n";
  return text;
}

std::string VersionText() {
  return std::string(kAppDisplayName) + " " + GetFileVersionString(platform::GetRunningModule());
}

#include "app/CommandLineInfoRegister.h"

#include <cstring>

#include "app/AppConstants.h"
#include "text/text.h"

CCommandLineInfoRegister::CCommandLineInfoRegister() : appName(kAppDisplayName) {}

void CCommandLineInfoRegister::ParseParam(const char* param, bool isFlag, bool /*isLast*/) {
  if (!isFlag) return;
  if (text::EqualsNoCase(param, "RegisterFSx")) {
    registerFSx = true;
  } else if (text::EqualsNoCase(param, "UnregisterFSx")) {
    unregisterFSx = true;
  } else if (text::EqualsNoCase(param, "Settings")) {
    settings = true;
  } else if (text::EqualsNoCase(param, "-help") || text::EqualsNoCase(param, "help") || std::strcmp(param, "h") == 0 ||
             std::strcmp(param, "?") == 0) {
    showHelp = true;
  } else if (text::EqualsNoCase(param, "-version") || text::EqualsNoCase(param, "version")) {
    showVersion = true;
  } else if (!unknownSwitch) {
    unknownSwitch = param;
  }
}

void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfoRegister& info) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool isFlag = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
    std::string param = isFlag ? argument.substr(1) : argument;
    const bool knewUnknown = info.unknownSwitch.has_value();
    info.ParseParam(param.c_str(), isFlag, i + 1 == arguments.size());
    // Reported as the user typed it, prefix included.
    if (!knewUnknown && info.unknownSwitch) info.unknownSwitch = argument;
  }
}

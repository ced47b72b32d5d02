// Command-line reading: the two registration switches, the settings dialog,
// help and version; any other switch is kept as unknown.
#pragma once
#include <optional>
#include <string>
#include <vector>

class CCommandLineInfoRegister {
 public:
  CCommandLineInfoRegister();
  virtual ~CCommandLineInfoRegister() = default;

  // Called once per argument after the program path. `isFlag` is true when a
  // leading "-" or "/" was stripped from `param`.
  virtual void ParseParam(const char* param, bool isFlag, bool isLast);

  std::string appName;
  bool registerFSx = false;
  bool unregisterFSx = false;
  bool settings = false;     // -Settings: the settings dialog alone
  bool showHelp = false;     // --help, -h, /?
  bool showVersion = false;  // --version
  // The first switch that is none of these, as typed.
  std::optional<std::string> unknownSwitch;
};

// Feeds each argument to `info.ParseParam`, stripping one leading "-" or "/".
void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfoRegister& info);

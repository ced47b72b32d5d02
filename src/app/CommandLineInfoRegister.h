// Command-line reading: the two registration switches, nothing else.
#pragma once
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
};

// Feeds each argument to `info.ParseParam`, stripping one leading "-" or "/".
void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfoRegister& info);

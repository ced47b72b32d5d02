#pragma once

#include <string>
#include <vector>

#include "panel_server.h"

namespace panels {

struct CommandLine {
  ServerOptions server;
  bool help = false;
};

// Parses the program's arguments (without the program name). False with a
// message for anything it does not understand.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& commandLine, std::string& error);

std::string UsageText();

}  // namespace panels

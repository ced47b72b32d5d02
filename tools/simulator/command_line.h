// zelnora-sim's command line.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "stand_in_simulator.h"

namespace zelsim {

struct ShowHelp {};
struct BadCommandLine {
  std::string message;
};

using CommandLine = std::variant<StandInOptions, ShowHelp, BadCommandLine>;

// The arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace zelsim

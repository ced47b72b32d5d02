// Plain lines for a user who started the program from a terminal. A program
// without one (started by the simulator) loses them.
#pragma once
#include <string>

namespace platform {

// Writes `line` and a line end to standard output.
void WriteConsoleLine(const std::string& line);

// Writes `line` and a line end to standard error.
void WriteErrorLine(const std::string& line);

}  // namespace platform

// The control channel's commands: one text line in, answer lines out. The last
// line of every answer starts with "ok" or "error"; data lines before it start
// with a word naming what they list. Documented in README.md.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simulator_core.h"

namespace zelsim {

class ControlCommands {
 public:
  using Clock = std::chrono::steady_clock;

  // A command that answers later, when `check` returns its final line or at
  // `deadline` with "error timeout".
  struct Wait {
    std::function<std::optional<std::string>()> check;
    Clock::time_point deadline;
    std::chrono::milliseconds limit;  // for the answer when the deadline passes
  };

  struct Reply {
    std::vector<std::string> lines;  // complete unless `wait` is set
    std::optional<Wait> wait;
    bool exit = false;  // the stand-in should end
  };

  static constexpr std::chrono::milliseconds kDefaultWaitLimit{5000};

  explicit ControlCommands(SimulatorCore& core) : core_(core) {}

  // `waitLimit` is the session's limit for wait commands (set by "wait-timeout").
  Reply Execute(const std::string& line, std::chrono::milliseconds& waitLimit);

 private:
  SimulatorCore& core_;
};

// Splits a command line into words; "double quotes" keep spaces and accept the
// escapes \" and \\.
std::vector<std::string> SplitCommandLine(const std::string& line);

// A number the way the listings show it: no exponent, no trailing zeros.
std::string FormatNumber(double value);

}  // namespace zelsim

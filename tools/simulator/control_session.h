// A conversation on the control channel: lines in, answers out, one command
// at a time. A wait command holds the lines after it until it answers.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "control_commands.h"

namespace zelsim {

class ControlSession {
 public:
  static constexpr std::size_t kMaxLineLength = 4096;
  static constexpr std::size_t kMaxPendingLines = 1000;

  // `onExit` runs when the exit command arrives.
  ControlSession(ControlCommands& commands, std::function<void()> onExit);
  virtual ~ControlSession() = default;

  // Received bytes; complete lines are executed in order.
  void Feed(std::string_view bytes);
  // Re-checks a waiting command (after anything changed, and on every frame).
  void Evaluate();

 protected:
  virtual void WriteLine(const std::string& line) = 0;

 private:
  void TakeLine(std::optional<std::string> line);
  void RunQueued();

  ControlCommands& commands_;
  std::function<void()> onExit_;
  std::string partial_;
  bool overlong_ = false;
  std::deque<std::optional<std::string>> queued_;  // nullopt: a line that was too long
  std::optional<ControlCommands::Wait> wait_;
  std::chrono::milliseconds waitLimit_ = ControlCommands::kDefaultWaitLimit;
  bool running_ = false;  // guards against re-entry from onExit_
};

}  // namespace zelsim

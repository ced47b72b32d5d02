// A device's way to one board: each command goes to the board's
// IBoardCommands, and a command the board drops is logged with the board's
// connector, once per outage. A board that fails keeps failing for as long as
// its controller is gone (a detached board never recovers; a new board object
// replaces it), so the first dropped command is logged and the rest are
// counted until one gets through again, which is logged with the count. Every
// copy of a writer shares that state: the device and its identify thread
// report one outage of a board once.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "controller/BoardCommands.h"

class CModuleLog;

class BoardWriter {
 public:
  // No board: every command does nothing.
  BoardWriter() = default;
  // `log` may be null, and must outlive every copy of the writer.
  BoardWriter(std::shared_ptr<IBoardCommands> board, CModuleLog* log);

  explicit operator bool() const { return board_ != nullptr; }
  // The board's connector; -1 without a board.
  int Connector() const { return board_ ? board_->GetConnector() : -1; }

  // As IBoardCommands; any thread.
  void SetLED(int index, bool on, CommandPacing pacing = {}) const;
  void Write7Segment(int firstDigit, const std::string& text, CommandPacing pacing = {}) const;
  void DisplayTest(bool on) const;
  void Resend() const;
  void Clear(CommandPacing pacing = {}) const;
  void Gap(std::chrono::milliseconds gap) const;

 private:
  struct Outage {
    std::atomic<bool> failing{false};
    std::atomic<unsigned> dropped{0};
  };
  // `command` names the command for the log ("LED 9 on").
  template <typename Describe>
  void Check(int error, const Describe& command) const;

  std::shared_ptr<IBoardCommands> board_;
  CModuleLog* log_ = nullptr;
  std::shared_ptr<Outage> outage_;
};

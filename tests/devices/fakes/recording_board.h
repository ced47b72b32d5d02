// A board in memory for the device tests: records every command as a short
// text ("LED:9:ON", "7SEGMENT:7:121.500", "CLEAR", "GAP:4ms") and can be told
// to drop commands with a socket error, as a detached board or a full send
// queue does. A dropped command is recorded too, with " (dropped)"; a gap
// never fails.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "controller/BoardCommands.h"
#include "platform/socket_errors.h"

namespace device_fakes {

class RecordingBoard : public IBoardCommands {
 public:
  static constexpr int kForever = -1;

  RecordingBoard(int connector, int boardType) : connector_(connector), boardType_(boardType) {}

  // The next `times` commands whose text starts with `prefix` (every command
  // for an empty prefix) fail with `error`; kForever: every one from now on.
  void Fail(std::string prefix, int times = 1, int error = platform::kWSAENOBUFS) {
    std::lock_guard<std::mutex> guard(lock_);
    failPrefix_ = std::move(prefix);
    failTimes_ = times;
    failError_ = error;
  }

  // The commands recorded since the last call.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> taken;
    taken.swap(commands_);
    return taken;
  }

  int GetConnector() const override { return connector_; }
  int GetBoardType() const override { return boardType_; }
  int SetLED(int index, bool on, CommandPacing) override {
    return Record("LED:" + std::to_string(index) + (on ? ":ON" : ":OFF"));
  }
  int Write7Segment(int firstDigit, const std::string& text, CommandPacing) override {
    return Record("7SEGMENT:" + std::to_string(firstDigit) + ":" + text);
  }
  int DisplayTest(bool on) override { return Record(on ? "DISPLAYTEST:ON" : "DISPLAYTEST:OFF"); }
  int Resend() override { return Record("RESEND"); }
  int Clear(CommandPacing) override { return Record("CLEAR"); }
  // A gap is no line and never fails.
  void Gap(std::chrono::milliseconds gap) override {
    std::lock_guard<std::mutex> guard(lock_);
    commands_.push_back("GAP:" + std::to_string(gap.count()) + "ms");
  }

 private:
  int Record(std::string command) {
    std::lock_guard<std::mutex> guard(lock_);
    int error = 0;
    if (failTimes_ != 0 && command.rfind(failPrefix_, 0) == 0) {
      if (failTimes_ > 0) --failTimes_;
      error = failError_;
      command += " (dropped)";
    }
    commands_.push_back(std::move(command));
    return error;
  }

  const int connector_;
  const int boardType_;
  std::mutex lock_;  // the identify thread writes too
  std::vector<std::string> commands_;
  std::string failPrefix_;
  int failTimes_ = 0;
  int failError_ = 0;
};

}  // namespace device_fakes

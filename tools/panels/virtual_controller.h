#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layout.h"
#include "receive_stamp.h"
#include "virtual_panel.h"

namespace panels {

// One line received from the client, as the control channel reports it.
struct CommandLogEntry {
  uint64_t sequence = 0;
  std::string line;  // escaped, without the line end
  bool accepted = false;
  std::string reason;        // why a refused line was refused
  int64_t milliseconds = 0;  // when it arrived, since the controller started
  bool exactTime = true;     // false: it arrived no later than that
};

// What became of one received line.
struct ClientLineResult {
  bool accepted = false;
  std::string reason;
  std::vector<std::string> replies;  // lines to send back (RESEND)
};

// The controller's state: the panels in its eight connectors, the commands
// received and how many were refused. Not thread-safe: one thread owns it.
class VirtualController {
 public:
  static constexpr size_t kLogCapacity = 1000;

  explicit VirtualController(const Layout& layout);

  // Identity lines, STATE=2, each board with its CONFIG lines, STATE=4.
  std::vector<std::string> AnnounceLines(const std::string& clientAddress) const;

  // Executes one received line (without its LF) and records it with its
  // arrival (by default: exactly now).
  ClientLineResult HandleClientLine(std::string_view line);
  ClientLineResult HandleClientLine(std::string_view line, const LineArrival& arrival);
  // Records a line that was dropped for being too long.
  void HandleOverlongLine();

  VirtualPanel* Panel(int connector);
  const VirtualPanel* Panel(int connector) const;
  std::vector<int> Connectors() const;

  // Puts a fresh panel into a connector, replacing any other; 1..8 only.
  bool Plug(const LayoutEntry& entry);
  bool Unplug(int connector);

  const std::deque<CommandLogEntry>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  uint64_t ReceivedCount() const { return received_; }
  uint64_t RefusedCount() const { return refused_; }

 private:
  ClientLineResult Execute(std::string_view line);
  void Record(std::string_view line, const ClientLineResult& result, const LineArrival& arrival);

  std::map<int, std::unique_ptr<VirtualPanel>> panels_;
  std::deque<CommandLogEntry> log_;
  // Monotonic, so timestamps measure pacing whatever the wall clock does.
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  uint64_t received_ = 0;
  uint64_t refused_ = 0;
};

}  // namespace panels

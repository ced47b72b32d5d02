#pragma once

// Runs page inputs as control commands on the stand-in's event loop and
// hands the answer back to the page server thread that asked.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace panels::web {

class CommandGate {
 public:
  using Answer = std::function<void(std::vector<std::string> lines)>;
  // Must call `answer` exactly once, on any thread, or drop it when the
  // command can no longer run.
  using Runner = std::function<void(std::string command, Answer answer)>;

  explicit CommandGate(Runner runner);
  ~CommandGate();
  CommandGate(const CommandGate&) = delete;
  CommandGate& operator=(const CommandGate&) = delete;

  // Blocks the calling thread until the command is answered; nothing once
  // the gate is closed (also for callers waiting when it closes).
  std::optional<std::vector<std::string>> Run(const std::string& command);

  // Releases every waiting caller; later calls return nothing at once.
  void Close();

 private:
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::vector<std::string>> lines;  // guarded by mutex
    bool cancelled = false;                         // guarded by mutex
  };

  Runner runner_;
  std::mutex mutex_;
  std::set<std::shared_ptr<Pending>> pending_;  // guarded by mutex_
  bool closed_ = false;                         // guarded by mutex_
};

}  // namespace panels::web

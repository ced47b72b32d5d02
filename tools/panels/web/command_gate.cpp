#include "command_gate.h"

namespace panels::web {

CommandGate::CommandGate(Runner runner) : runner_(std::move(runner)) {}

CommandGate::~CommandGate() { Close(); }

std::optional<std::vector<std::string>> CommandGate::Run(const std::string& command) {
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    pending_.insert(pending);
  }
  // The answer may come after this caller gave up; it only touches `pending`.
  runner_(command, [pending](std::vector<std::string> lines) {
    {
      std::lock_guard lock(pending->mutex);
      pending->lines = std::move(lines);
    }
    pending->done.notify_all();
  });
  std::optional<std::vector<std::string>> result;
  {
    std::unique_lock lock(pending->mutex);
    pending->done.wait(lock, [&] { return pending->lines.has_value() || pending->cancelled; });
    if (!pending->cancelled) result = std::move(pending->lines);
  }
  std::lock_guard lock(mutex_);
  pending_.erase(pending);
  return result;
}

void CommandGate::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& pending : pending_) {
    {
      std::lock_guard pendingLock(pending->mutex);
      pending->cancelled = true;
    }
    pending->done.notify_all();
  }
}

}  // namespace panels::web

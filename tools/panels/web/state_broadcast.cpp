#include "state_broadcast.h"

namespace panels::web {

void StateBroadcast::Publish(std::string json) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || (latest_.version != 0 && latest_.json == json)) return;
    latest_.json = std::move(json);
    ++latest_.version;
  }
  changed_.notify_all();
}

StateBroadcast::Snapshot StateBroadcast::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

StateBroadcast::WaitResult StateBroadcast::WaitNewer(uint64_t seenVersion, std::chrono::milliseconds timeout,
                                                     Snapshot& out) const {
  std::unique_lock lock(mutex_);
  const bool woken = changed_.wait_for(lock, timeout, [&] { return closed_ || latest_.version > seenVersion; });
  if (closed_) return WaitResult::Closed;
  if (!woken) return WaitResult::Timeout;
  out = latest_;
  return WaitResult::Newer;
}

void StateBroadcast::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool StateBroadcast::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace panels::web

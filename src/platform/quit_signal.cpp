#include "platform/quit_signal.h"

#include <algorithm>

namespace platform {

void QuitSignal::Request() {
  std::vector<std::pair<std::uint64_t, Waker>> waking;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (requested_.exchange(true)) return;
    waking.swap(wakers_);
  }
  for (auto& [id, wake] : waking) wake();
}

bool QuitSignal::IsRequested() const { return requested_.load(); }

QuitSignal::Subscription QuitSignal::Subscribe(const std::shared_ptr<QuitSignal>& signal, Waker wake) {
  if (!signal) return {};
  std::lock_guard<std::mutex> guard(signal->lock_);
  if (signal->requested_) return {};
  const std::uint64_t id = signal->nextId_++;
  signal->wakers_.emplace_back(id, std::move(wake));
  return Subscription(signal, id);
}

void QuitSignal::Unsubscribe(std::uint64_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  std::erase_if(wakers_, [id](const auto& entry) { return entry.first == id; });
}

QuitSignal::Subscription::~Subscription() {
  if (signal_) signal_->Unsubscribe(id_);
}

}  // namespace platform

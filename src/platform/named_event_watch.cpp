#include "platform/named_event_watch.h"

#include <utility>

namespace platform {

NamedEventWatch::NamedEventWatch(std::unique_ptr<NamedEvent> event, std::function<void()> onSet)
    : event_(std::move(event)), onSet_(std::move(onSet)) {
  event_->Reset();
  thread_ = std::thread([this] { Main(); });
}

NamedEventWatch::~NamedEventWatch() {
  stop_ = true;
  // Kept for the next wait when the thread is not waiting yet.
  event_->Interrupt();
  thread_.join();
}

void NamedEventWatch::Main() {
  while (!stop_) {
    if (event_->WaitOrInterrupt(NamedEvent::kForever) != NamedEvent::WaitResult::kSignalled) continue;
    if (stop_) break;
    // Cleared before the call, so that what the call reads is at least as new
    // as the Set that woke it.
    event_->Reset();
    onSet_();
  }
}

}  // namespace platform

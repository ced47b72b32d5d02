// A thread of its own that sleeps on a named event and calls back each time
// another process (or this one) sets it.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/named_event.h"

namespace platform {

class NamedEventWatch {
 public:
  // Clears `event` (a Set from before the watch is no news), then calls
  // `onSet` on the watch's thread once per wake-up in which the event was
  // found set, after clearing it again: a Set during the call is another
  // call. `onSet` must not block for long and must not destroy the watch.
  NamedEventWatch(std::unique_ptr<NamedEvent> event, std::function<void()> onSet);
  // Stops the thread and joins it; no call is under way afterwards.
  ~NamedEventWatch();
  NamedEventWatch(const NamedEventWatch&) = delete;
  NamedEventWatch& operator=(const NamedEventWatch&) = delete;

 private:
  void Main();

  const std::unique_ptr<NamedEvent> event_;
  const std::function<void()> onSet_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: started when everything it reads is ready
};

}  // namespace platform

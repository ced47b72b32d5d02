// A one-way quit request that a thread blocked on something else can be woken
// by. Our own instead of std::stop_token: where there is no futex (MinGW),
// libstdc++ 12 removes a stop_callback through an atomic wait that can miss
// its wake-up, and a thread that gave up a wait on a quit request could then
// sleep for ever.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

class QuitSignal {
 public:
  using Waker = std::function<void()>;

  // Any thread, any number of times: marks the request, then calls every waker
  // subscribed at that moment, on this thread and with no lock of ours held.
  void Request();
  bool IsRequested() const;

  // Unsubscribes when destroyed. A Request that has already collected the
  // waker may still call it afterwards, so a waker must own what it touches.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(std::shared_ptr<QuitSignal> signal, std::uint64_t id) : signal_(std::move(signal)), id_(id) {}
    ~Subscription();
    Subscription(Subscription&& other) noexcept : signal_(std::move(other.signal_)), id_(other.id_) {}
    Subscription& operator=(Subscription&&) = delete;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    std::shared_ptr<QuitSignal> signal_;
    std::uint64_t id_ = 0;
  };

  // `wake` is called once when the request comes later; not at all when it
  // has come already, so a waiter subscribes first and then looks at
  // IsRequested under the lock that its waker takes. Null `signal`: nothing.
  [[nodiscard]] static Subscription Subscribe(const std::shared_ptr<QuitSignal>& signal, Waker wake);

 private:
  void Unsubscribe(std::uint64_t id);

  std::atomic<bool> requested_{false};  // set under lock_
  std::mutex lock_;                     // guards everything below
  std::uint64_t nextId_ = 1;
  std::vector<std::pair<std::uint64_t, Waker>> wakers_;
};

}  // namespace platform

// A named manual-reset event that any process of the same user can open and set.
#pragma once
#include <memory>
#include <string>

#include "platform/socket_wait.h"

namespace platform {

class NamedEvent {
 public:
  virtual ~NamedEvent() = default;

  // Opens the event of that name, creating it (not signalled) when it does not
  // exist yet. nullptr when neither is possible, with the reason in `error`.
  static std::unique_ptr<NamedEvent> OpenOrCreate(const std::string& name, std::string* error = nullptr);

  // A timeout that never ends.
  static constexpr unsigned kForever = 0xFFFFFFFFu;

  virtual void Set() = 0;
  virtual void Reset() = 0;
  // True when the event is (or becomes) signalled within `timeoutMs`.
  virtual bool Wait(unsigned timeoutMs) = 0;

  enum class WaitResult { kSignalled, kInterrupted, kTimedOut, kReadable };
  // Like Wait, but also returns kInterrupted once Interrupt has been called
  // since the last return; an Interrupt made while nobody waits is kept for the
  // next wait. kInterrupted may also come spuriously: callers look again.
  virtual WaitResult WaitOrInterrupt(unsigned timeoutMs) = 0;
  // The same in one wait with a socket: also returns kReadable once data or
  // the end waits to be read on the socket `watch` follows (and on Windows
  // after each second without news, as not every reset is reported there).
  // The event comes first when both are ready. One thread at a time.
  virtual WaitResult WaitOrInterrupt(unsigned timeoutMs, SocketWatch& watch) = 0;
  // From any thread of this process: wakes WaitOrInterrupt without setting
  // the event (and may wake other handles' waits too).
  virtual void Interrupt() = 0;

  // From now on SIGINT and SIGTERM set this event. The event must outlive the
  // registration; pass nullptr to remove it.
  static void SetOnTerminationSignal(NamedEvent* event);

  // True once SIGINT or SIGTERM arrived while an event was registered, so a
  // caller that resets the event can tell that the process is to end.
  static bool TerminationRequested();
};

}  // namespace platform

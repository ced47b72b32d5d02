/*
 * Lowers the calling thread's timer slack to 1 ns while a FineTimers lives, then restores the
 * slack it found.
 */
#include "platform/fine_timers.h"

#include <sys/prctl.h>

namespace platform {

FineTimers::FineTimers() {
  const int previous = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  // If the current slack cannot be read, nothing is changed and the destructor restores nothing.
  if (previous < 0) return;
  previous_ = static_cast<unsigned long>(previous);
  granted_ = ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
}

FineTimers::~FineTimers() {
  if (granted_) ::prctl(PR_SET_TIMERSLACK, previous_, 0, 0, 0);
}

}  // namespace platform

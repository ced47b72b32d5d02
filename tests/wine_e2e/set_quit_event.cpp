// Another Windows program that ends a running instance: it sets the quit event
// by its name. Ends with 0 when the event was there and is now set, 1 if not.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>

#include "sim/ModuleConstants.h"

int main() {
  HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, kQuitEventName);
  if (!event) {
    std::fprintf(stderr, "no quit event (error %lu)\n", ::GetLastError());
    return 1;
  }
  const bool set = ::SetEvent(event) != 0;
  ::CloseHandle(event);
  return set ? 0 : 1;
}

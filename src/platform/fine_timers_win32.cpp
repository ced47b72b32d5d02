#include "platform/fine_timers.h"

#include <windows.h>
// windows.h first: timeapi.h builds on its types.
#include <timeapi.h>

namespace platform {
namespace {

constexpr UINT kPeriodMs = 1;

// Windows 11 gives a process whose windows nobody sees (ours, behind the
// simulator) the coarse tick again unless it opts out. Looked up at run time:
// older systems have neither the call nor the need.
void KeepFineTimersWhileHidden() {
  using SetInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
  const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  const auto set =
      reinterpret_cast<SetInformation>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessInformation")));
  if (set == nullptr) return;
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
  state.StateMask = 0;  // the opt-out: no throttling of the resolution
  set(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

}  // namespace

FineTimers::FineTimers() {
  granted_ = ::timeBeginPeriod(kPeriodMs) == TIMERR_NOERROR;
  if (granted_) KeepFineTimersWhileHidden();
}

FineTimers::~FineTimers() {
  if (granted_) ::timeEndPeriod(kPeriodMs);
}

}  // namespace platform

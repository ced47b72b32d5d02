#include "platform/named_event.h"

#include <windows.h>

#include "platform/win32_error_text.h"

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

// The longest a wait with a socket goes without looking at the socket.
constexpr DWORD kLookAgainMs = 1000;

// A named manual-reset kernel event: any process of the session opens it by
// name and sets it. Interrupts go through an unnamed auto-reset event of this
// handle, waited on together with it.
class KernelEvent : public NamedEvent {
 public:
  KernelEvent(HANDLE handle, HANDLE interrupt) : handle_(handle), interrupt_(interrupt) {}
  ~KernelEvent() override {
    ::CloseHandle(interrupt_);
    ::CloseHandle(handle_);
  }

  void Set() override { ::SetEvent(handle_); }
  void Reset() override { ::ResetEvent(handle_); }
  bool Wait(unsigned timeoutMs) override { return ::WaitForSingleObject(handle_, timeoutMs) == WAIT_OBJECT_0; }

  WaitResult WaitOrInterrupt(unsigned timeoutMs) override {
    HANDLE handles[2] = {handle_, interrupt_};
    switch (::WaitForMultipleObjects(2, handles, FALSE, timeoutMs)) {
      case WAIT_OBJECT_0:
        return WaitResult::kSignalled;
      case WAIT_OBJECT_0 + 1:
        return WaitResult::kInterrupted;
      default:
        return WaitResult::kTimedOut;
    }
  }
  void Interrupt() override { ::SetEvent(interrupt_); }

  WaitResult WaitOrInterrupt(unsigned timeoutMs, SocketWatch& watch) override {
    HANDLE handles[3] = {handle_, interrupt_, reinterpret_cast<HANDLE>(watch.Waitable())};
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
      DWORD step = kLookAgainMs;
      if (timeoutMs != kForever) {
        const ULONGLONG now = ::GetTickCount64();
        step = static_cast<DWORD>(std::min<ULONGLONG>(now < deadline ? deadline - now : 0, kLookAgainMs));
      }
      // The lowest ready handle is reported: the event comes before the socket.
      switch (::WaitForMultipleObjects(3, handles, FALSE, step)) {
        case WAIT_OBJECT_0:
          return WaitResult::kSignalled;
        case WAIT_OBJECT_0 + 1:
          return WaitResult::kInterrupted;
        case WAIT_OBJECT_0 + 2:
          if (watch.TakeReadable()) return WaitResult::kReadable;
          break;
        case WAIT_TIMEOUT:
          if (timeoutMs != kForever && ::GetTickCount64() >= deadline) return WaitResult::kTimedOut;
          // Not every reset is reported as FD_CLOSE (Wine drops some): a look
          // once a second finds a broken link anyway.
          return WaitResult::kReadable;
        default:
          return WaitResult::kReadable;  // the read that follows tells
      }
    }
  }

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  HANDLE interrupt_;
};

std::atomic<HANDLE> g_signalEvent{nullptr};
std::atomic<bool> g_terminationRequested{false};

// Ctrl+C, Ctrl+Break and the console's close come here on a thread of their
// own: the event ends the program in order.
BOOL WINAPI OnConsoleControl(DWORD) {
  HANDLE event = g_signalEvent.load();
  if (event == nullptr) return FALSE;
  g_terminationRequested.store(true);
  ::SetEvent(event);
  return TRUE;
}

}  // namespace

std::unique_ptr<NamedEvent> NamedEvent::OpenOrCreate(const std::string& name, std::string* error) {
  HANDLE handle = ::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (handle == nullptr) handle = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (handle == nullptr) {
    if (error) *error = "The quit event cannot be created: " + Win32ErrorText(::GetLastError()) + ".";
    return nullptr;
  }
  HANDLE interrupt = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (interrupt == nullptr) {
    if (error) *error = "The quit event cannot be created: " + Win32ErrorText(::GetLastError()) + ".";
    ::CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<KernelEvent>(handle, interrupt);
}

bool NamedEvent::TerminationRequested() { return g_terminationRequested.load(); }

void NamedEvent::SetOnTerminationSignal(NamedEvent* event) {
  auto* kernel = dynamic_cast<KernelEvent*>(event);
  g_signalEvent.store(kernel ? kernel->handle() : nullptr);
  ::SetConsoleCtrlHandler(OnConsoleControl, kernel != nullptr);
}

}  // namespace platform

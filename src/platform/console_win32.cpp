#include "platform/console.h"

#include <windows.h>

#include <mutex>

namespace platform {
namespace {

// A windowed program has no standard output unless its starter handed one
// over; started from a console it writes to that console.
HANDLE OutputHandle() {
  static HANDLE handle = [] {
    HANDLE given = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) return given;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
    return ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }();
  return handle;
}

}  // namespace

void WriteConsoleLine(const std::string& line) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  HANDLE output = OutputHandle();
  if (output == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace platform

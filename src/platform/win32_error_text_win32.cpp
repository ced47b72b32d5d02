/*
 * Turns a Win32 error number into the system's message text, trimmed of trailing line feeds,
 * carriage returns and spaces, or "error N" when none comes back.
 */
#include "platform/win32_error_text.h"

#include <windows.h>

namespace platform {

std::string Win32ErrorText(unsigned long code) {
  char* buffer = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  // FormatMessageA allocated the buffer itself, so it goes back through LocalFree.
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace platform

#include "platform/system_info.h"

#include <windows.h>

#include <cstdio>
#include <vector>

// Our names are the platform's own, which its headers turn into macros.
#undef GetComputerName
#undef GetEnvironmentVariable
#undef OutputDebugString

namespace platform {

std::optional<std::string> GetComputerName() {
  char name[1024] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return std::nullopt;
  return std::string(name, size);
}

std::optional<std::string> GetEnvironmentVariable(const std::string& name) {
  std::vector<char> value(260);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) return std::string(value.data(), length);
    value.resize(length);  // too small: `length` counts the closing NUL
  }
}

int IsWow64Process() {
  // Looked up by name: older systems have no such function.
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  HMODULE kernel = ::GetModuleHandleA("kernel32");
  if (kernel == nullptr) return 0;
  auto function =
      reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(::GetProcAddress(kernel, "IsWow64Process")));
  if (function == nullptr) return 0;
  BOOL wow64 = FALSE;
  if (!function(::GetCurrentProcess(), &wow64)) return 0;
  return wow64 ? 1 : 0;
}

// To the debugger, and to standard error for a user who started the program
// from a console (a program started by the simulator has none).
void OutputDebugString(const std::string& text) {
  ::OutputDebugStringA(text.c_str());
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

LocalDateTime GetLocalDateTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

unsigned long GetCurrentThreadId() { return ::GetCurrentThreadId(); }

}  // namespace platform

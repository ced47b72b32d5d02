// Facts about the machine and process that the diagnostic log reports.
#pragma once
#include <optional>
#include <string>

namespace platform {

// The computer's name, or nullopt when it cannot be read.
std::optional<std::string> GetComputerName();

// The value of an environment variable, or nullopt when it is not set.
std::optional<std::string> GetEnvironmentVariable(const std::string& name);

// 1 for a 32-bit process on a 64-bit Windows; always 0 on this platform.
int IsWow64Process();

// The debugger output channel (standard error here).
void OutputDebugString(const std::string& text);

// The calling thread's identifier as the log prints it.
unsigned long GetCurrentThreadId();

}  // namespace platform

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

// The debugger output channel; standard error too, where the program has one.
void OutputDebugString(const std::string& text);

// A local date and time as the log prints it.
struct LocalDateTime {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local date and time now, the time-zone information refreshed first.
// Any thread.
LocalDateTime GetLocalDateTime();

// The calling thread's identifier as the log prints it.
unsigned long GetCurrentThreadId();

}  // namespace platform

#include "platform/system_info.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {

std::optional<std::string> GetComputerName() {
  char name[1024] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> GetEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

int IsWow64Process() { return 0; }

void OutputDebugString(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

LocalDateTime GetLocalDateTime() {
  std::tm local{};
  {
    // The C library's time-zone state is shared by all threads; keep our
    // refresh and conversion from running at the same time.
    static std::mutex timeZoneLock;
    std::lock_guard<std::mutex> guard(timeZoneLock);
    ::tzset();
    const std::time_t now = std::time(nullptr);
    ::localtime_r(&now, &local);
  }
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

unsigned long GetCurrentThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

}  // namespace platform

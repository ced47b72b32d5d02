#include "platform/system_info.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

unsigned long GetCurrentThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

}  // namespace platform

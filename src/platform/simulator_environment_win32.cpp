// On Windows the simulators live on this machine: its registry, its
// APPDATA and PROGRAMDATA, its own paths.
#include "platform/simulator_environment.h"

#include <windows.h>

#include <utility>

namespace platform {
namespace {

// The variable's value, or empty when it is missing or does not fit the
// 260-character buffer the launch lists are located with.
std::string EnvironmentFolder(const char* name) {
  char value[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
  if (length == 0 || length >= sizeof value) return {};
  return std::string(value, length);
}

}  // namespace

SimulatorEnvironment::SimulatorEnvironment() = default;

SimulatorEnvironment::SimulatorEnvironment(std::string prefixFolder) : registry_(std::move(prefixFolder)) {}

std::string SimulatorEnvironment::AppDataFolder() const { return EnvironmentFolder("APPDATA"); }

std::string SimulatorEnvironment::ProgramDataFolder() const { return EnvironmentFolder("PROGRAMDATA"); }

std::string SimulatorEnvironment::WindowsPathOf(const std::string& path) const { return path; }

std::string SimulatorEnvironment::Description() const { return "this computer"; }

}  // namespace platform

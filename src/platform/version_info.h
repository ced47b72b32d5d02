// Version resources of program modules. On Windows they are read from the
// modules themselves; elsewhere the running executable's resource is compiled
// in and registered once at start-up. Where a running executable has no
// resource of its own, the registered one answers; any other module without
// one answers "no resource".
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct VersionResource {
  // Language and code-page pairs, in the order stored.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
  // Keyed by the "%04x%04x" translation block, then by string name ("FileVersion", ...).
  std::map<std::string, std::map<std::string, std::string>> strings;
};

using ModuleHandle = const void*;

// The running executable.
ModuleHandle GetRunningModule();

// Registers the running executable's version resource (nullptr removes it).
void SetRunningModuleVersion(const VersionResource* resource);

// The version resource of a module, or nullptr when it has none.
const VersionResource* GetModuleVersionResource(ModuleHandle module);

}  // namespace platform

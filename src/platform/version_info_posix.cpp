/*
 * Holds the running executable's version resource, registered by pointer; the address of a private
 * tag stands for the executable, and any other handle answers nullptr.
 */
#include "platform/version_info.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<const VersionResource*> g_running{nullptr};
const char g_runningModuleTag = 0;

}  // namespace

ModuleHandle GetRunningModule() { return &g_runningModuleTag; }

void SetRunningModuleVersion(const VersionResource* resource) { g_running.store(resource); }

const VersionResource* GetModuleVersionResource(ModuleHandle module) {
  return module == &g_runningModuleTag ? g_running.load() : nullptr;
}

}  // namespace platform

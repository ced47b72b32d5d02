// Version resources read from the modules themselves (GetFileVersionInfo).
// A running executable without one answers with the resource registered at
// start-up, if any.
#include "platform/version_info.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// The resource given to SetRunningModuleVersion, held as a plain pointer and never deleted here:
// the caller keeps it alive as long as it is registered.
std::atomic<const VersionResource*> g_registered{nullptr};

// Only these string names are looked up; other strings in a module's resource do not reach the
// result.
constexpr const char* kStringNames[] = {"Comments",         "CompanyName",  "FileDescription",
                                        "FileVersion",      "InternalName", "LegalCopyright",
                                        "OriginalFilename", "ProductName",  "ProductVersion"};

// The module's resource as stored, or nullptr when it has none.
std::unique_ptr<VersionResource> ReadVersionResource(HMODULE module) {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so no file is read for it.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return nullptr;
  std::vector<char> block(size + 1);
  if (!::GetFileVersionInfoA(path, 0, size, block.data())) return nullptr;

  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT translationBytes = 0;
  // Without a translation table there are no block keys to query, so the module counts as having
  // no resource.
  if (!::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &translationBytes)) {
    return nullptr;
  }
  auto resource = std::make_unique<VersionResource>();
  for (UINT i = 0; i < translationBytes / sizeof(Translation); ++i) {
    const Translation pair = translations[i];
    resource->translations.emplace_back(pair.language, pair.codePage);
    char key[16];
    // Each pair is four hex digits of language, then four of code page, in lower case: language
    // 0x0409 with code page 0x04b0 gives the key "040904b0".
    std::snprintf(key, sizeof key, "%04x%04x", pair.language, pair.codePage);
    for (const char* name : kStringNames) {
      const std::string query = std::string("\\StringFileInfo\\") + key + "\\" + name;
      char* value = nullptr;
      UINT valueLength = 0;
      // A name missing from the block is skipped; a found value is copied up to its first NUL.
      if (::VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &valueLength) &&
          value != nullptr) {
        resource->strings[key][name] = std::string(value);
      }
    }
  }
  return resource;
}

}  // namespace

ModuleHandle GetRunningModule() { return ::GetModuleHandleA(nullptr); }

void SetRunningModuleVersion(const VersionResource* resource) { g_registered.store(resource); }

const VersionResource* GetModuleVersionResource(ModuleHandle module) {
  // Each module is read at most once, and a module without a resource is remembered as nullptr
  // too, so it is not read again; the unique_ptrs own the results, so returned pointers stay valid
  // when the vector grows. Lookup and read share one lock, so two first calls for a module read it
  // once.
  if (module == nullptr) return nullptr;
  // Read once per module; kept for the life of the process.
  static std::mutex lock;
  static std::vector<std::pair<ModuleHandle, std::unique_ptr<VersionResource>>> read;
  {
    std::lock_guard<std::mutex> guard(lock);
    bool found = false;
    const VersionResource* known = nullptr;
    for (const auto& [handle, resource] : read) {
      if (handle == module) {
        found = true;
        known = resource.get();
      }
    }
    if (!found) {
      read.emplace_back(module, ReadVersionResource(static_cast<HMODULE>(const_cast<void*>(module))));
      known = read.back().second.get();
    }
    if (known != nullptr) return known;
  }
  // The registered resource answers only for the running executable, and only when the
  // executable's own read found nothing.
  return module == GetRunningModule() ? g_registered.load() : nullptr;
}

}  // namespace platform

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "ui/desktop/desktop_module.h"

namespace dialogs {
namespace {

// Only from the program's own folder or its installed library folder: never
// the library search path, the working directory or the environment.
void* OpenDesktopModule(std::string& failure) {
  const std::filesystem::path program = platform::GetExecutablePath();
  if (program.empty()) {
    failure = "the program's own path is unknown";
    return nullptr;
  }
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / kDesktopModuleName, folder / kDesktopModuleFolder / kDesktopModuleName}) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    // Kept for the life of the process: the interface's code lives in it.
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    const char* reason = dlerror();
    failure = reason ? reason : candidate.string();
    return nullptr;
  }
  failure = std::string(kDesktopModuleName) + " is missing beside " + program.string();
  return nullptr;
}

std::unique_ptr<Ui> LoadDesktopUi() {
  std::string failure;
  if (void* module = OpenDesktopModule(failure)) {
    if (auto create = reinterpret_cast<CreateDesktopUiFunction>(dlsym(module, kDesktopModuleEntry))) {
      return std::unique_ptr<Ui>(create(kDesktopModuleInterfaceVersion));  // null: no display after all
    }
    failure = std::string(kDesktopModuleName) + " has no " + kDesktopModuleEntry;
  }
  std::fprintf(stderr, "Desktop windows are not available (%s); messages go to this console.\n", failure.c_str());
  return nullptr;
}

}  // namespace

std::unique_ptr<Ui> CreateDesktopUi() {
  const char* choice = std::getenv("ZEL_UI");
  if (choice && std::strcmp(choice, "headless") == 0) return CreateHeadlessUi();
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return CreateHeadlessUi();
  if (std::unique_ptr<Ui> desktop = LoadDesktopUi()) return desktop;
  return CreateHeadlessUi();
}

}  // namespace dialogs

// For builds with leak checking: the X libraries and fontconfig keep what they
// allocate for the life of the process, which is no leak of ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks for.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libX11.so\nleak:libXft.so\nleak:libfltk.so\n";
}

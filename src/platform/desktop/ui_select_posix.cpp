#include "platform/desktop/ui_desktop.h"

// After our headers: Xlib defines macros (None, Status) that clash with them.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Asked of X itself, since FLTK ends the process when its own attempt fails.
bool DisplayOpens() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

std::unique_ptr<Ui> CreateDesktopUi() {
  const char* choice = std::getenv("ZEL_UI");
  if (choice && std::strcmp(choice, "headless") == 0) return CreateHeadlessUi();
  if (!DisplayOpens()) return CreateHeadlessUi();
  return CreateFltkUi();
}

}  // namespace platform

// For builds with leak checking: the X libraries and fontconfig keep what they
// allocate for the life of the process, which is no leak of ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks for.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libX11.so\nleak:libXft.so\nleak:libfltk.so\n";
}

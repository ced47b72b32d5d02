// The module's entry point (see desktop_module.h).
#include "ui/desktop/desktop_module.h"

#include "ui/desktop/ui_desktop.h"

// After our headers: Xlib defines macros (None, Status) that clash with them.
#include <X11/Xlib.h>

#include <cstdlib>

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

extern "C" __attribute__((visibility("default"))) dialogs::Ui* ZelCreateDesktopUi(int interfaceVersion) {
  if (interfaceVersion != dialogs::kDesktopModuleInterfaceVersion || !DisplayOpens()) return nullptr;
  return dialogs::CreateFltkUi().release();
}

// The user interface for a Linux desktop, chosen when the program starts.
#pragma once
#include <memory>

#include "platform/ui.h"

namespace platform {

// Real windows through FLTK; the display must be known to open.
std::unique_ptr<Ui> CreateFltkUi();

// The FLTK one when a display can be opened and ZEL_UI is not "headless",
// else the headless one.
std::unique_ptr<Ui> CreateDesktopUi();

}  // namespace platform

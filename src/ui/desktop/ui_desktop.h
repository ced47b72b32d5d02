// The user interface for a Linux desktop, chosen when the program starts.
#pragma once
#include <memory>

#include "ui/ui.h"

namespace dialogs {

// Real windows through FLTK; the display must be known to open.
std::unique_ptr<Ui> CreateFltkUi();

// CreateDesktopUi (platform/ui.h) chooses between this one and the headless one.

}  // namespace dialogs

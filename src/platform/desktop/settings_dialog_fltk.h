// The settings dialog drawn with FLTK: the layout of the Windows dialog
// resource, scaled from dialog units to pixels.
#pragma once
#include "platform/ui.h"

namespace platform {

// Runs the dialog modally on the calling thread; FLTK must be usable there.
DialogResult RunFltkSettingsDialog(SettingsValues& values);

}  // namespace platform

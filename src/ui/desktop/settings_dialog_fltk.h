// The settings dialog drawn with FLTK: the layout of the Windows dialog
// resource, scaled from dialog units to pixels.
#pragma once
#include "ui/ui.h"

namespace dialogs {

// Runs the dialog modally on the calling thread; FLTK must be usable there.
DialogResult RunFltkSettingsDialog(SettingsValues& values);

}  // namespace dialogs

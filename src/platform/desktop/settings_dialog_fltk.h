// The settings dialog drawn with FLTK: the layout of the Windows dialog
// resource, scaled from dialog units to pixels.
#pragma once
#include <string>

#include "platform/ui.h"

namespace platform {

// Why a port text is not acceptable, or empty when it is a whole number from
// 1 to 65535 (then `port` holds it).
std::string CheckPortText(const std::string& text, int& port);

// Runs the dialog modally on the calling thread; FLTK must be usable there.
DialogResult RunFltkSettingsDialog(SettingsValues& values);

}  // namespace platform

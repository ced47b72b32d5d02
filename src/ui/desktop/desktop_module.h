// The desktop windows live in a module of their own, loaded only when the
// program starts on a display, so a headless program never maps the toolkit
// and the X libraries.
#pragma once
#include "ui/ui.h"

namespace dialogs {

// The module's file name; it sits beside the program or, installed, in
// <prefix>/lib/zelnora-ethernet-radios.
inline constexpr char kDesktopModuleName[] = "ZelnoraEthernetSimConnect-desktop.so";
inline constexpr char kDesktopModuleFolder[] = "../lib/zelnora-ethernet-radios";

// The one function the module exports: a new desktop interface the caller
// owns, or null when the display cannot be opened.
inline constexpr char kDesktopModuleEntry[] = "ZelCreateDesktopUi";
using CreateDesktopUiFunction = Ui* (*)(int interfaceVersion);

// Raised whenever dialogs::Ui or the entry changes, so the program never uses
// a module from another build of itself.
inline constexpr int kDesktopModuleInterfaceVersion = 2;

}  // namespace dialogs

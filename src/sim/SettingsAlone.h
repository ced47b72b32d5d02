// -Settings: the settings dialog in a process of its own, for simulators that
// show no add-on menu. No simulator connection and no controller link; a
// running instance is told through its settings event.
#pragma once
#include <string>

#include "ui/ui.h"

// Shows the dialog with the stored settings. On OK stores them (and a reset
// of the radio assignments as a request) and sets the settings event; returns
// 0 then and on Cancel. Where no dialog can be shown, says on standard error
// where the settings file is and returns kSettingsNeedDesktopStatus.
int RunSettingsDialogAlone(const std::string& appName, dialogs::Ui& ui);

inline constexpr int kSettingsNeedDesktopStatus = 1;

// What standard error says when the dialog cannot be shown.
std::string SettingsNeedDesktopText(const std::string& iniFilePath);

// The check the settings dialog makes of the typed port, before it closes.
#pragma once
#include <string>

namespace dialogs {

// Why a port text is not acceptable, or empty when it is a whole number from
// 1 to 65535 (then `port` holds it).
std::string CheckPortText(const std::string& text, int& port);

}  // namespace dialogs

// The system's message text of a Win32 error number, for the Win32 side of
// the platform layer.
#pragma once
#include <string>

namespace platform {

// The text without its trailing line break; "error N" when the system has none.
std::string Win32ErrorText(unsigned long code);

}  // namespace platform

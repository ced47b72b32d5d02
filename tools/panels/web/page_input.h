#pragma once

// What the page may ask the stand-in to do: click a switch or turn a knob.

#include <optional>
#include <string>
#include <string_view>

namespace panels::web {

// Accepts exactly "click C S" or "turn C E N" (single blanks, plain decimal
// numbers, N may be negative) and returns it as a control command. Anything
// else, including every other control command, is refused with a reason.
std::optional<std::string> PageInputCommand(std::string_view body, std::string& error);

}  // namespace panels::web

// Small text helpers shared by the stand-in simulator's parts.
#pragma once

#include <string>
#include <string_view>

namespace zelsim {

std::string ToUpper(std::string_view text);
std::string_view Trim(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Text with every byte outside printable ASCII, and '"' and '\\', written as an
// escape, so that one value always stays on one control-channel line.
std::string Quote(std::string_view text);

}  // namespace zelsim

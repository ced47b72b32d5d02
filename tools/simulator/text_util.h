// The stand-in simulator's own text helper; the general ones are in text/text.h.
#pragma once

#include <string>
#include <string_view>

namespace zelsim {

// Text with every byte outside printable ASCII, and '"' and '\\', written as an
// escape, so that one value always stays on one control-channel line.
std::string Quote(std::string_view text);

}  // namespace zelsim

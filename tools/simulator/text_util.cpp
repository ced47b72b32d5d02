/*
 * Produces a double-quoted, escaped copy of a byte string.
 */
#include "text_util.h"

#include <cctype>
#include <cstdio>

namespace zelsim {

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Other control bytes and every byte from 0x7F up become \xHH, so a two-byte UTF-8
        // character becomes two escapes.
        if (u < 0x20 || u >= 0x7F) {
          // Room for backslash, x, two hex digits and the terminating NUL.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace zelsim

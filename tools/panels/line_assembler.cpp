/*
 * Cuts a byte stream into lines across Feed calls. A partial line is kept in pending_, and once it
 * overflows, bytes are skipped until the next LF. EscapeForLog renders raw bytes readably.
 */
#include "line_assembler.h"

#include <cstdio>

namespace panels {

void LineAssembler::Feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine,
                         const std::function<void()>& onOverlong) {
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, lf);
    if (!discarding_) {
      // A line of exactly maxLineLength_ bytes is kept; one byte more triggers onOverlong, and
      // only once per line.
      if (pending_.size() + piece.size() > maxLineLength_) {
        pending_.clear();
        discarding_ = true;
        onOverlong();
      } else {
        pending_.append(piece);
      }
    }
    if (lf == std::string_view::npos) return;
    bytes.remove_prefix(lf + 1);
    if (!discarding_) {
      // Moving out and clearing leaves pending_ empty for the next line before onLine runs.
      const std::string line = std::move(pending_);
      pending_.clear();
      onLine(line);
    }
    // Every LF ends discard mode, so the line after an overlong one starts fresh.
    discarding_ = false;
  }
}

void LineAssembler::Reset() {
  pending_.clear();
  discarding_ = false;
}

std::string EscapeForLog(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      // Four characters of "\xNN" plus the terminator fit in the buffer.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace panels

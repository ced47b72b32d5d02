#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace panels {

// Cuts a byte stream into LF-terminated lines of bounded length. A line that
// grows past the bound is reported once as overlong and dropped up to its LF,
// so a peer that never sends LF cannot make the buffer grow.
class LineAssembler {
 public:
  explicit LineAssembler(size_t maxLineLength) : maxLineLength_(maxLineLength) {}

  // onLine receives each complete line without its LF (a CR is kept).
  void Feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine,
            const std::function<void()>& onOverlong);

  void Reset();

 private:
  size_t maxLineLength_;
  std::string pending_;
  bool discarding_ = false;
};

// Printable ASCII as it is, everything else as \r, \n or \xNN, for logs and
// control answers.
std::string EscapeForLog(std::string_view text);

}  // namespace panels

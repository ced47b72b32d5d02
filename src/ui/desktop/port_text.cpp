/*
 * Checks the typed port digit by digit, returning the same message for every refusal and setting
 * `port` only on success.
 */
#include "ui/desktop/port_text.h"

#include <cctype>

namespace dialogs {

std::string CheckPortText(const std::string& text, int& port) {
  std::string problem = "Please enter a port number from 1 to 65535.";
  std::size_t begin = text.find_first_not_of(' ');
  std::size_t end = text.find_last_not_of(' ');
  if (begin == std::string::npos) return problem;
  long value = 0;
  for (std::size_t i = begin; i <= end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return problem;
    value = value * 10 + (text[i] - '0');
    // Stopping once the value passes 65535 means a long run of digits never overflows; "070" is
    // still accepted as 70.
    if (value > 65535) return problem;
  }
  if (value < 1) return problem;
  port = static_cast<int>(value);
  return {};
}

}  // namespace dialogs

#include "controller/ZelnoraText.h"

#include <sstream>

namespace zelnora {

std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      break;
    }
    fields.emplace_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  return fields;
}

int ReadDecimal(std::string_view text) {
  std::istringstream in{std::string(text)};
  int value = 0;
  in >> value;  // a failed read stores 0, an overflow the nearest limit
  return value;
}

bool ReadHex(std::string_view text, int& value) {
  std::istringstream in{std::string(text)};
  int read = 0;
  if (!(in >> std::hex >> read)) return false;
  value = read;
  return true;
}

int ConnectorOfDigit(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

}  // namespace zelnora

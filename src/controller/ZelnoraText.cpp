#include "controller/ZelnoraText.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace zelnora {

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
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

namespace {

// The blanks a formatted extraction skips (the "C" locale's).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigitOf(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// What `stream >> value` makes of the text, in `base`, without building a
// stream (a locale lookup per call): `read` is false when no number begins
// the text or it is out of range, and `value` then 0 or the nearest limit.
struct Extraction {
  bool read = false;
  int value = 0;
};

Extraction Extract(std::string_view text, int base) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (base == 16 && at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    at += 2;
    if (at == text.size() || !IsDigitOf(text[at], base)) return {};  // "0x" and nothing after it
  }
  std::uint64_t magnitude = 0;
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), magnitude, base);
  if (end == first) return {};
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (error == std::errc::result_out_of_range || magnitude > limit) {
    return {false, negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max()};
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return {true, static_cast<int>(negative ? -value : value)};
}

}  // namespace

int ReadDecimal(std::string_view text) { return Extract(text, 10).value; }

bool ReadHex(std::string_view text, int& value) {
  const Extraction extracted = Extract(text, 16);
  if (!extracted.read) return false;
  value = extracted.value;
  return true;
}

int ConnectorOfDigit(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

}  // namespace zelnora

#include "seven_segment_display.h"

#include <algorithm>

namespace panels {

SevenSegmentDisplay::SevenSegmentDisplay(int digitCount) : digits_(static_cast<size_t>(std::max(digitCount, 0))) {}

void SevenSegmentDisplay::Write(int firstDigit, std::string_view text) {
  const int count = DigitCount();
  int next = firstDigit;  // digit the next character goes to
  int lastWritten = 0;    // 0: nothing written yet by this text
  for (char c : text) {
    if (c == '.') {
      if (lastWritten >= 1 && lastWritten <= count) digits_[lastWritten - 1].point = true;
      // a second "." in a row has no new digit to light
      lastWritten = 0;
      continue;
    }
    if (next > count) break;
    if (next >= 1) digits_[next - 1] = Digit{c, false};
    lastWritten = next;
    ++next;
  }
}

void SevenSegmentDisplay::Clear() { std::fill(digits_.begin(), digits_.end(), Digit{}); }

std::string SevenSegmentDisplay::Text() const { return Text(1, DigitCount()); }

std::string SevenSegmentDisplay::Text(int firstDigit, int count) const {
  std::string out;
  for (int d = firstDigit; d < firstDigit + count; ++d) {
    if (d < 1 || d > DigitCount()) continue;
    const Digit& digit = digits_[d - 1];
    out += digit.character;
    if (digit.point) out += '.';
  }
  return out;
}

char SevenSegmentDisplay::CharacterAt(int digit) const {
  return digit >= 1 && digit <= DigitCount() ? digits_[digit - 1].character : ' ';
}

bool SevenSegmentDisplay::PointAt(int digit) const {
  return digit >= 1 && digit <= DigitCount() && digits_[digit - 1].point;
}

}  // namespace panels

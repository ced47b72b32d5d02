#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panels {

// The 7-segment digits of one panel, numbered from 1. Each digit holds one
// character and its decimal point.
class SevenSegmentDisplay {
 public:
  explicit SevenSegmentDisplay(int digitCount);

  int DigitCount() const { return static_cast<int>(digits_.size()); }

  // Writes text from firstDigit on, as the controller does: every character
  // takes one digit and clears that digit's point; a "." lights the point of
  // the digit written just before it and takes no digit. A "." with no digit
  // written before it in this text, and text beyond the last digit, are ignored.
  void Write(int firstDigit, std::string_view text);

  // All digits blank, all points off.
  void Clear();

  // The digits as text, each followed by "." when its point is lit:
  // "118.02 118.50 " for a twelve-digit panel. Positions outside the display
  // are skipped.
  std::string Text() const;
  std::string Text(int firstDigit, int count) const;

  char CharacterAt(int digit) const;
  bool PointAt(int digit) const;

 private:
  struct Digit {
    char character = ' ';
    bool point = false;
  };
  std::vector<Digit> digits_;
};

}  // namespace panels

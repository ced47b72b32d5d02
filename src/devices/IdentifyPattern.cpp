/*
 * Each call writes one character into a mirrored pair of slots, then moves one slot in or out.
 */
#include "devices/IdentifyPattern.h"

std::string CIdentifyPattern::Next() {
  constexpr int kMiddle = kLength / 2;
  // Turns back before the middle, so index 5 is never written.
  if (position_ == kMiddle) {
    inward_ = false;
    position_ = kMiddle - 1;
    character_ = ' ';
  } else if (!inward_ && position_ == 0) {
    inward_ = true;
    position_ = 1;
    character_ = '-';
  }
  text_[static_cast<std::size_t>(position_)] = character_;
  text_[static_cast<std::size_t>(kLength - 1 - position_)] = character_;
  position_ += inward_ ? 1 : -1;
  return text_;
}

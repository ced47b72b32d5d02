#include "devices/IdentifyPattern.h"

std::string CIdentifyPattern::Next() {
  constexpr int kMiddle = kLength / 2;
  if (position == kMiddle) {
    inward = false;
    position = kMiddle - 1;
    character = ' ';
  } else if (!inward && position == 0) {
    inward = true;
    position = 1;
    character = '-';
  }
  text[static_cast<std::size_t>(position)] = character;
  text[static_cast<std::size_t>(kLength - 1 - position)] = character;
  position += inward ? 1 : -1;
  return text;
}

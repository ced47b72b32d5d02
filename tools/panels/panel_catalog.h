#pragma once

#include <string>
#include <vector>

namespace panels {

// A span of digits that the panel shows as one window (used for the
// human-readable view only).
struct DisplayWindow {
  int firstDigit;
  int digitCount;
};

// The elements of one kind of panel. Switches, LEDs and encoders are numbered
// from 1. A selector group is a rotary or two-way switch: exactly one of its
// switch numbers is on at any time, the first one at power-up.
struct PanelKind {
  int typeCode = 0;
  std::string defaultName;
  int digits = 0;
  int leds = 0;
  int switches = 0;
  int encoders = 0;
  std::vector<std::vector<int>> selectorGroups;
  std::vector<DisplayWindow> windows;
};

// The element set for a board type code. Codes the catalogue does not know get
// a generic panel so that a layout can still place them.
PanelKind PanelKindForType(int typeCode);

}  // namespace panels

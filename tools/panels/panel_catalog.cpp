#include "panel_catalog.h"

namespace panels {

namespace {

// Single radios: active window digits 1-5, standby window 7-11; switch 1
// transfer, switch 2 display test; encoder 1 fraction, encoder 2 whole; LED 1
// backlight. Digits 6 and 12 sit between and after the windows.
PanelKind SingleRadio(int typeCode, std::string name) {
  PanelKind kind;
  kind.typeCode = typeCode;
  kind.defaultName = std::move(name);
  kind.digits = 12;
  kind.leds = 1;
  kind.switches = 2;
  kind.encoders = 2;
  kind.windows = {{1, 5}, {7, 5}};
  return kind;
}

}  // namespace

PanelKind PanelKindForType(int typeCode) {
  switch (typeCode) {
    case 0x5001:
    case 0x5004:
      return SingleRadio(typeCode, "SingleRadio");
    case 0x5005:
      return SingleRadio(typeCode, "SingleNAV");
    case 0x5006:
      return SingleRadio(typeCode, "SingleCOMM");
    case 0x5007: {
      // ADF adds the two-way ident switch: 11 ident off, 12 ident on.
      PanelKind kind = SingleRadio(typeCode, "SingleADF");
      kind.switches = 12;
      kind.selectorGroups = {{11, 12}};
      return kind;
    }
    case 0x5002: {
      // Two six-digit windows; LEDs 1-8 backlight, 9-14 channel indicators;
      // switch 1 transfer, 2 spare, 3-8 channel selectors (push buttons).
      PanelKind kind;
      kind.typeCode = typeCode;
      kind.defaultName = "MultiCOM";
      kind.digits = 12;
      kind.leds = 14;
      kind.switches = 8;
      kind.encoders = 2;
      kind.windows = {{1, 6}, {7, 6}};
      return kind;
    }
    case 0x5003: {
      // Four-digit code window; keypad 1-8 (digits 0-7), 9 clear, 10 ident;
      // rotaries: status 11/12/15, position 13/14, mode 17-21; LEDs 9-18
      // backlight.
      PanelKind kind;
      kind.typeCode = typeCode;
      kind.defaultName = "Transponder";
      kind.digits = 4;
      kind.leds = 18;
      kind.switches = 21;
      kind.encoders = 0;
      kind.selectorGroups = {{11, 12, 15}, {13, 14}, {17, 18, 19, 20, 21}};
      kind.windows = {{1, 4}};
      return kind;
    }
    default: {
      PanelKind kind;
      kind.typeCode = typeCode;
      kind.defaultName = "Panel";
      kind.digits = 12;
      kind.leds = 8;
      kind.switches = 8;
      kind.encoders = 2;
      kind.windows = {{1, 12}};
      return kind;
    }
  }
}

}  // namespace panels

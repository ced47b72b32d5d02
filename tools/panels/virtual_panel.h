#pragma once

#include <string>
#include <vector>

#include "panel_catalog.h"
#include "seven_segment_display.h"

namespace panels {

// One panel plugged into a connector: its element state and the lines the
// controller sends about it.
class VirtualPanel {
 public:
  VirtualPanel(int connector, const PanelKind& kind, std::string name);

  int Connector() const { return connector_; }
  int TypeCode() const { return kind_.typeCode; }
  const std::string& Name() const { return name_; }
  const PanelKind& Kind() const { return kind_; }

  // "BOARD=..." followed by one "CONFIG=..." line per element group.
  std::vector<std::string> AnnounceLines() const;

  // Commands from the client. False when the element does not exist.
  bool SetLed(int led, bool on);
  bool WriteDigits(int firstDigit, const std::string& text);
  void SetDisplayTest(bool on) { displayTest_ = on; }
  void Clear();  // digits blank, LEDs off

  // One input line per switch, giving its current position (for RESEND).
  std::vector<std::string> SwitchReport() const;

  // Moves a switch and returns the input lines a controller sends for it.
  // A selector position can only be switched on: that switches the group's
  // previous position off first. Returns false with a reason on error.
  bool SetSwitch(int number, bool on, std::vector<std::string>& lines, std::string& error);
  bool IsSelectorPosition(int number) const;
  bool SwitchOn(int number) const;

  // One encoder line per step: "W" for a positive step, "C" for a negative one.
  bool Turn(int encoder, int steps, std::vector<std::string>& lines, std::string& error);

  const SevenSegmentDisplay& Display() const { return display_; }
  bool LedOn(int led) const;
  bool DisplayTest() const { return displayTest_; }
  std::string LedBits() const;     // "1" lit, "0" dark, LED 1 first
  std::string SwitchBits() const;  // "1" on, "0" off, switch 1 first

 private:
  std::string SwitchLine(int number) const;
  const std::vector<int>* SelectorGroupOf(int number) const;

  int connector_;
  PanelKind kind_;
  std::string name_;
  SevenSegmentDisplay display_;
  std::vector<bool> leds_;
  std::vector<bool> switches_;
  bool displayTest_ = false;
};

}  // namespace panels

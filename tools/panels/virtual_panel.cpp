#include "virtual_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace panels {

namespace {

constexpr const char* kBoardInfo = "1.0";

std::string ConfigLine(int connector, const char* kind, int count) {
  // Labels name the three numbers: first element, element count, last element.
  char line[96];
  std::snprintf(line, sizeof line, "CONFIG=%d:%s,FIRST:1,COUNT:%d,LAST:%d", connector, kind, count, count);
  return line;
}

}  // namespace

VirtualPanel::VirtualPanel(int connector, const PanelKind& kind, std::string name)
    : connector_(connector),
      kind_(kind),
      name_(name.empty() ? std::string(kind.defaultName) : std::move(name)),
      display_(kind.digits),
      leds_(static_cast<size_t>(kind.leds), false),
      switches_(static_cast<size_t>(kind.switches), false) {
  for (const auto& group : kind_.selectorGroups)
    if (!group.empty() && group.front() >= 1 && group.front() <= kind_.switches) switches_[group.front() - 1] = true;
}

std::vector<std::string> VirtualPanel::AnnounceLines() const {
  char board[128];
  std::snprintf(board, sizeof board, "BOARD=%d:%04X:%s:%s", connector_, kind_.typeCode, name_.c_str(), kBoardInfo);
  std::vector<std::string> lines{board};
  if (kind_.digits > 0) lines.push_back(ConfigLine(connector_, "7SEGMENT", kind_.digits));
  if (kind_.leds > 0) lines.push_back(ConfigLine(connector_, "LED", kind_.leds));
  if (kind_.switches > 0) lines.push_back(ConfigLine(connector_, "SWITCH", kind_.switches));
  if (kind_.encoders > 0) lines.push_back(ConfigLine(connector_, "ENCODER", kind_.encoders));
  return lines;
}

bool VirtualPanel::SetLed(int led, bool on) {
  if (led < 1 || led > kind_.leds) return false;
  leds_[led - 1] = on;
  return true;
}

bool VirtualPanel::WriteDigits(int firstDigit, const std::string& text) {
  if (firstDigit < 1 || firstDigit > kind_.digits) return false;
  display_.Write(firstDigit, text);
  return true;
}

void VirtualPanel::Clear() {
  display_.Clear();
  std::fill(leds_.begin(), leds_.end(), false);
}

std::string VirtualPanel::SwitchLine(int number) const {
  return "B" + std::to_string(connector_) + "=SW:" + std::to_string(number) + (SwitchOn(number) ? ":ON" : ":OFF");
}

std::vector<std::string> VirtualPanel::SwitchReport() const {
  std::vector<std::string> lines;
  for (int s = 1; s <= kind_.switches; ++s) lines.push_back(SwitchLine(s));
  return lines;
}

const std::vector<int>* VirtualPanel::SelectorGroupOf(int number) const {
  for (const auto& group : kind_.selectorGroups)
    if (std::find(group.begin(), group.end(), number) != group.end()) return &group;
  return nullptr;
}

bool VirtualPanel::IsSelectorPosition(int number) const { return SelectorGroupOf(number) != nullptr; }

bool VirtualPanel::SwitchOn(int number) const {
  return number >= 1 && number <= kind_.switches && switches_[number - 1];
}

bool VirtualPanel::SetSwitch(int number, bool on, std::vector<std::string>& lines, std::string& error) {
  if (number < 1 || number > kind_.switches) {
    error = "board " + std::to_string(connector_) + " has no switch " + std::to_string(number);
    return false;
  }
  if (const auto* group = SelectorGroupOf(number)) {
    if (!on) {
      error = "switch " + std::to_string(number) + " is a selector position; select another position instead";
      return false;
    }
    for (int other : *group) {
      if (other != number && SwitchOn(other)) {
        switches_[other - 1] = false;
        lines.push_back(SwitchLine(other));
      }
    }
  }
  switches_[number - 1] = on;
  lines.push_back(SwitchLine(number));
  return true;
}

bool VirtualPanel::Turn(int encoder, int steps, std::vector<std::string>& lines, std::string& error) {
  if (encoder < 1 || encoder > kind_.encoders) {
    error = "board " + std::to_string(connector_) + " has no encoder " + std::to_string(encoder);
    return false;
  }
  const std::string line =
      "B" + std::to_string(connector_) + "=EN:" + std::to_string(encoder) + (steps > 0 ? ":W" : ":C");
  for (int i = 0; i < std::abs(steps); ++i) lines.push_back(line);
  return true;
}

bool VirtualPanel::LedOn(int led) const { return led >= 1 && led <= kind_.leds && leds_[led - 1]; }

std::string VirtualPanel::LedBits() const {
  std::string bits;
  for (bool on : leds_) bits += on ? '1' : '0';
  return bits;
}

std::string VirtualPanel::SwitchBits() const {
  std::string bits;
  for (bool on : switches_) bits += on ? '1' : '0';
  return bits;
}

}  // namespace panels

#include "panel_snapshot.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace panels::web {

namespace {

std::string Hex4(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", code);
  return text;
}

nlohmann::json BoardJson(const VirtualPanel& panel) {
  const PanelKind& kind = panel.Kind();
  const SevenSegmentDisplay& display = panel.Display();
  std::string digits, points;
  for (int d = 1; d <= display.DigitCount(); ++d) {
    digits += display.CharacterAt(d);
    points += display.PointAt(d) ? '1' : '0';
  }
  nlohmann::json windows = nlohmann::json::array();
  for (const auto& window : kind.windows) windows.push_back({window.firstDigit, window.digitCount});
  return {
      {"connector", panel.Connector()},
      {"type", Hex4(panel.TypeCode())},
      {"name", panel.Name()},
      {"digits", digits},
      {"points", points},
      {"windows", windows},
      {"leds", panel.LedBits()},
      {"switches", panel.SwitchBits()},
      {"selectors", kind.selectorGroups},
      {"encoders", kind.encoders},
      {"test", panel.DisplayTest()},
  };
}

}  // namespace

std::string PanelSnapshotJson(const VirtualController& controller, const SnapshotContext& context) {
  nlohmann::json boards = nlohmann::json::array();
  for (int connector : controller.Connectors()) boards.push_back(BoardJson(*controller.Panel(connector)));
  const nlohmann::json snapshot = {
      {"client", context.clientAddress},
      {"control", context.controlAllowed},
      {"boards", boards},
  };
  // Texts are printable ASCII already; replace rather than throw should one not be.
  return snapshot.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace panels::web

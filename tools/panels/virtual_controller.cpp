#include "virtual_controller.h"

#include "client_command.h"
#include "line_assembler.h"

namespace panels {

namespace {

// Identity of the stand-in; values the client only stores.
const char* const kIdentityLines[] = {
    "ID=5A31",
    nullptr,  // CLIENT, filled with the client's address
    "NAME=Zelnora Ethernet IO",
    "VERSION=2.1",
    "Firmware=2.1.0-standin",
    "DESC=Ethernet I/O controller stand-in with virtual panels",
    "SERIAL=ZEL-0000-0001",
    "COPYRIGHT=Zelnora stand-in controller, for tests and demonstrations",
};

}  // namespace

VirtualController::VirtualController(const Layout& layout) {
  for (const auto& entry : layout) Plug(entry);
}

std::vector<std::string> VirtualController::AnnounceLines(const std::string& clientAddress) const {
  std::vector<std::string> lines;
  for (const char* identity : kIdentityLines) lines.push_back(identity ? identity : "CLIENT=" + clientAddress);
  lines.push_back("STATE=2");
  for (const auto& [connector, panel] : panels_) {
    auto boardLines = panel->AnnounceLines();
    lines.insert(lines.end(), boardLines.begin(), boardLines.end());
  }
  lines.push_back("STATE=4");
  return lines;
}

ClientLineResult VirtualController::HandleClientLine(std::string_view line) {
  return HandleClientLine(line, {std::chrono::steady_clock::now(), true});
}

ClientLineResult VirtualController::HandleClientLine(std::string_view line, const LineArrival& arrival) {
  ClientLineResult result = Execute(line);
  Record(line, result, arrival);
  return result;
}

void VirtualController::HandleOverlongLine() {
  Record("(overlong line)", ClientLineResult{false, "line too long", {}}, {std::chrono::steady_clock::now(), false});
}

ClientLineResult VirtualController::Execute(std::string_view line) {
  ClientCommandParse parsed = ParseClientCommand(line);
  if (!parsed.command) return {false, parsed.error, {}};
  const ClientCommand& command = *parsed.command;
  VirtualPanel* panel = Panel(command.connector);
  if (!panel) return {false, "no board in connector " + std::to_string(command.connector), {}};

  ClientLineResult result{true, {}, {}};
  switch (command.kind) {
    case ClientCommand::Kind::Led:
      if (!panel->SetLed(command.number, command.on))
        return {
            false, "board " + std::to_string(command.connector) + " has no LED " + std::to_string(command.number), {}};
      break;
    case ClientCommand::Kind::SevenSegment:
      if (!panel->WriteDigits(command.number, command.text))
        return {false,
                "board " + std::to_string(command.connector) + " has no digit " + std::to_string(command.number),
                {}};
      break;
    case ClientCommand::Kind::DisplayTest:
      panel->SetDisplayTest(command.on);
      break;
    case ClientCommand::Kind::Resend:
      result.replies = panel->SwitchReport();
      break;
    case ClientCommand::Kind::Clear:
      panel->Clear();
      break;
  }
  return result;
}

void VirtualController::Record(std::string_view line, const ClientLineResult& result, const LineArrival& arrival) {
  ++received_;
  if (!result.accepted) ++refused_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (log_.size() == kLogCapacity) log_.pop_front();
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(arrival.at - started_);
  log_.push_back(
      CommandLogEntry{received_, EscapeForLog(line), result.accepted, result.reason, since.count(), arrival.exact});
}

VirtualPanel* VirtualController::Panel(int connector) {
  const auto it = panels_.find(connector);
  return it == panels_.end() ? nullptr : it->second.get();
}

const VirtualPanel* VirtualController::Panel(int connector) const {
  const auto it = panels_.find(connector);
  return it == panels_.end() ? nullptr : it->second.get();
}

std::vector<int> VirtualController::Connectors() const {
  std::vector<int> connectors;
  for (const auto& [connector, panel] : panels_) connectors.push_back(connector);
  return connectors;
}

bool VirtualController::Plug(const LayoutEntry& entry) {
  if (entry.connector < 1 || entry.connector > 8) return false;
  panels_[entry.connector] =
      std::make_unique<VirtualPanel>(entry.connector, PanelKindForType(entry.typeCode), entry.name);
  return true;
}

bool VirtualController::Unplug(int connector) { return panels_.erase(connector) > 0; }

}  // namespace panels

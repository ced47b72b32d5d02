#include "control_commands.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "text/text.h"
#include "text_util.h"

namespace zelsim {
namespace {

using Words = std::vector<std::string>;
using Reply = ControlCommands::Reply;

// A burst message stays below the client library's 64 KiB receive size.
constexpr std::uint32_t kMaxBurstItems = 8000;
// Many messages at once make a backlog; a client with more than 8 MB waiting
// is dropped, as any that does not read.
constexpr std::uint32_t kMaxBurstMessages = 10000;

Reply Ok(const std::string& detail = {}) {
  return Reply{{detail.empty() ? "ok" : "ok " + detail}, std::nullopt, false};
}
Reply Error(const std::string& why) { return Reply{{"error " + why}, std::nullopt, false}; }
Reply Listing(std::vector<std::string> lines) {
  const std::size_t count = lines.size();
  lines.push_back("ok " + std::to_string(count));
  return Reply{std::move(lines), std::nullopt, false};
}

std::string Join(const Words& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

// A data word as eight hexadecimal digits, so BCD and code words read as they are meant.
std::string HexWord(std::uint32_t data) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(data));
  return text;
}

std::optional<double> ParseNumber(std::string_view text) {
  text = text::Trim(text);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<double>(value);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> ParseId(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string FormatValue(double baseValue, const Unit& unit) {
  const double value = ToUnit(baseValue, unit);
  if (unit.quantity == Quantity::Bco16) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
  }
  return FormatNumber(value);
}

constexpr const char* kWaitUsage =
    "usage: wait [MS] clients N | menu [TITLE] | text TEXT | event NAME [DATA] | addon TEXT | var NAME VALUE";

const char* kHelp[] = {
    "help help                      this list",
    "help status                    ok running|stopped clients N frames N",
    "help vars                      every variable: var \"NAME\" VALUE UNIT",
    "help get NAME [UNIT]           ok VALUE",
    "help set NAME VALUE [UNIT]     changes a variable; clients see it in the next frame",
    "help sim [start|stop]          the simulation state; start/stop send SimStart/SimStop",
    "help clients                   client ID \"APP\" PEER open|opening packets N",
    "help addons                    addon CLIENT ID \"TEXT\" and subitem CLIENT PARENT ID \"TEXT\"",
    "help select CLIENT ID          chooses an Add-ons menu entry by its event id",
    "help select [\"ITEM\"] \"ENTRY\"   chooses an Add-ons menu entry by its text",
    "help texts                     text CLIENT EVENT displayed|queued TYPE SECONDS \"TEXT\"",
    "help menus                     menu CLIENT EVENT displayed|queued SECONDS \"TITLE\" \"PROMPT\", item N \"TEXT\"",
    "help answer N                  picks item N (1-based) of the menu on screen",
    "help remove                    the menu on screen is removed",
    "help timeout                   the menu on screen times out",
    "help events [clear]            event SEQ CLIENT NAME DATA RESULT 0xDATA, client events received",
    "help quit [CLIENT]             sends the quit message, then closes the link(s)",
    "help drop [CLIENT]             breaks the link(s) at once",
    "help burst REQUEST ITEMS [N [STEP]] N (default 1) tagged data messages of ITEMS items, message K adding K x STEP",
    "help wait [MS] clients N       until exactly N clients are open",
    "help wait [MS] menu [TITLE]    until a menu (with that title) is displayed",
    "help wait [MS] text TEXT       until a text containing TEXT is on screen or queued",
    "help wait [MS] event NAME [DATA] until a client event NAME (with DATA) is in the list",
    "help wait [MS] addon TEXT      until an Add-ons menu entry TEXT exists",
    "help wait [MS] var NAME VALUE  until the variable shows VALUE (as vars lists it)",
    "help wait-timeout MS           how long waits without MS last in this session (default 5000)",
    "help exit                      ends the stand-in simulator",
};

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
  Words words;
  std::string current;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        current += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words.push_back(std::move(current));
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(current));
  return words;
}

std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

Reply ControlCommands::Execute(const std::string& line, std::chrono::milliseconds& waitLimit) {
  Words w = SplitCommandLine(line);
  if (w.empty()) return Error("empty command");
  const std::string command = text::ToLower(w[0]);
  std::size_t n = w.size();
  AircraftModel& model = core_.Model();

  if (command == "help") {
    return Listing(std::vector<std::string>(std::begin(kHelp), std::end(kHelp)));
  }
  if (command == "status") {
    std::size_t open = 0;
    for (const auto& [id, c] : core_.Clients()) open += c.opened ? 1 : 0;
    return Ok(std::string(core_.SimRunning() ? "running" : "stopped") + " clients " + std::to_string(open) +
              " frames " + std::to_string(core_.Frames()));
  }
  if (command == "vars") {
    std::vector<std::string> lines;
    for (const Variable& v : model.All()) {
      const Unit unit = DefaultUnit(v.quantity);
      lines.push_back("var " + Quote(v.name) + " " + FormatValue(v.value, unit) + " " + unit.name);
    }
    return Listing(std::move(lines));
  }
  if (command == "get") {
    if (n < 2) return Error("usage: get NAME [UNIT]");
    std::optional<VariableId> id = model.Find(Join(w, 1, n));
    std::optional<Unit> unit;
    if (id) {
      unit = DefaultUnit(model.Get(*id).quantity);
    } else if (n >= 3) {
      id = model.Find(Join(w, 1, n - 1));
      unit = FindUnit(w[n - 1]);
      if (id && !unit) return Error("unknown unit " + Quote(w[n - 1]));
    }
    if (!id) return Error("unknown variable " + Quote(Join(w, 1, n)));
    if (unit->quantity != model.Get(*id).quantity) return Error("unit " + Quote(unit->name) + " does not fit");
    return Ok(FormatValue(model.Get(*id).value, *unit));
  }
  if (command == "set") {
    // The variable name may hold spaces: try every split into name, value [unit].
    for (std::size_t k = 2; k < n; ++k) {
      const auto id = model.Find(Join(w, 1, k));
      if (!id || n - k > 2) continue;
      const auto value = ParseNumber(w[k]);
      if (!value) return Error("not a number: " + Quote(w[k]));
      Unit unit = DefaultUnit(model.Get(*id).quantity);
      if (n - k == 2) {
        const auto named = FindUnit(w[k + 1]);
        if (!named) return Error("unknown unit " + Quote(w[k + 1]));
        if (named->quantity != unit.quantity) return Error("unit " + Quote(named->name) + " does not fit");
        unit = *named;
      }
      model.Set(*id, FromUnit(*value, unit));
      return Ok(FormatValue(model.Get(*id).value, unit));
    }
    return Error("usage: set NAME VALUE [UNIT] with a known variable");
  }
  if (command == "sim") {
    if (n == 1) return Ok(core_.SimRunning() ? "running" : "stopped");
    const std::string what = text::ToLower(w[1]);
    if (n == 2 && (what == "start" || what == "stop")) {
      core_.SetSimRunning(what == "start");
      return Ok(core_.SimRunning() ? "running" : "stopped");
    }
    return Error("usage: sim [start|stop]");
  }
  if (command == "clients") {
    std::vector<std::string> lines;
    for (const auto& [id, c] : core_.Clients()) {
      lines.push_back("client " + std::to_string(id) + " " + Quote(c.appName) + " " + c.peer + " " +
                      (c.opened ? "open" : "opening") + " packets " + std::to_string(c.packets));
    }
    return Listing(std::move(lines));
  }
  if (command == "addons") {
    std::vector<std::string> lines;
    for (const auto& [id, c] : core_.Clients()) {
      for (const AddonItem& item : c.addonMenu.Items()) {
        lines.push_back("addon " + std::to_string(id) + " " + std::to_string(item.eventId) + " " + Quote(item.text));
        for (const AddonSubItem& sub : item.subItems) {
          lines.push_back("subitem " + std::to_string(id) + " " + std::to_string(item.eventId) + " " +
                          std::to_string(sub.eventId) + " " + Quote(sub.text));
        }
      }
    }
    return Listing(std::move(lines));
  }
  if (command == "select") {
    if (n == 3 && ParseId(w[1]) && ParseId(w[2])) {
      if (auto error = core_.SelectAddon(*ParseId(w[1]), *ParseId(w[2]))) return Error(*error);
      return Ok();
    }
    if (n == 2 || n == 3) {
      for (const auto& [id, c] : core_.Clients()) {
        for (const AddonItem& item : c.addonMenu.Items()) {
          if (n == 2 && item.subItems.empty() && item.text == w[1]) {
            if (auto error = core_.SelectAddon(id, item.eventId)) return Error(*error);
            return Ok(std::to_string(id) + " " + std::to_string(item.eventId));
          }
          for (const AddonSubItem& sub : item.subItems) {
            if (sub.text == w[n - 1] && (n == 2 || item.text == w[1])) {
              if (auto error = core_.SelectAddon(id, sub.eventId)) return Error(*error);
              return Ok(std::to_string(id) + " " + std::to_string(sub.eventId));
            }
          }
        }
      }
      return Error("no Add-ons menu entry " + Quote(w[n - 1]));
    }
    return Error("usage: select CLIENT ID | select [\"ITEM\"] \"ENTRY\"");
  }
  if (command == "texts") {
    std::vector<std::string> lines;
    for (const ScreenText& t : core_.Screen().Texts()) {
      lines.push_back("text " + std::to_string(t.client) + " " + std::to_string(t.eventId) + " " +
                      (t.displayed ? "displayed " : "queued ") + TextTypeName(t.type) + " " + FormatNumber(t.seconds) +
                      " " + Quote(t.text));
    }
    return Listing(std::move(lines));
  }
  if (command == "menus") {
    std::vector<std::string> lines;
    for (const ScreenText& m : core_.Screen().Menus()) {
      lines.push_back("menu " + std::to_string(m.client) + " " + std::to_string(m.eventId) + " " +
                      (m.displayed ? "displayed " : "queued ") + FormatNumber(m.seconds) + " " + Quote(m.title) + " " +
                      Quote(m.prompt));
      for (std::size_t i = 0; i < m.items.size(); ++i) {
        lines.push_back("item " + std::to_string(i + 1) + " " + Quote(m.items[i]));
      }
    }
    return Listing(std::move(lines));
  }
  if (command == "answer") {
    const auto item = n == 2 ? ParseId(w[1]) : std::nullopt;
    if (!item) return Error("usage: answer N");
    if (auto error = core_.AnswerMenu(*item)) return Error(*error);
    return Ok();
  }
  if (command == "remove" || command == "timeout") {
    if (n != 1) return Error("usage: " + command);
    if (auto error = command == "remove" ? core_.RemoveMenu() : core_.TimeOutMenu()) return Error(*error);
    return Ok();
  }
  if (command == "events") {
    if (n == 2 && text::ToLower(w[1]) == "clear") {
      core_.ClearEvents();
      return Ok();
    }
    if (n != 1) return Error("usage: events [clear]");
    std::vector<std::string> lines;
    for (const ReceivedEvent& e : core_.Events()) {
      const char* result = e.result == AircraftModel::EventResult::Applied   ? "applied"
                           : e.result == AircraftModel::EventResult::Ignored ? "ignored"
                                                                             : "custom";
      lines.push_back("event " + std::to_string(e.sequence) + " " + std::to_string(e.client) + " " +
                      (e.name.empty() ? "-" : e.name) + " " + std::to_string(e.data) + " " + result + " " +
                      HexWord(e.data));
    }
    return Listing(std::move(lines));
  }
  if (command == "burst") {
    const bool sized = n >= 3 && n <= 5;
    const auto request = sized ? ParseId(w[1]) : std::nullopt;
    const auto items = sized ? ParseId(w[2]) : std::nullopt;
    const auto messages = n >= 4 ? ParseId(w[3]) : std::optional<std::uint32_t>(1);
    std::optional<double> step = 0.0;
    if (n == 5) {
      char* end = nullptr;
      const double parsed = std::strtod(w[4].c_str(), &end);
      step =
          end != w[4].c_str() && *end == '\0' && std::isfinite(parsed) ? std::optional<double>(parsed) : std::nullopt;
    }
    if (!request || !items || *items == 0 || *items > kMaxBurstItems || !messages || *messages == 0 ||
        *messages > kMaxBurstMessages || !step) {
      return Error("usage: burst REQUEST ITEMS [MESSAGES [STEP]] (1 to " + std::to_string(kMaxBurstItems) +
                   " items, 1 to " + std::to_string(kMaxBurstMessages) + " messages)");
    }
    return Ok(std::to_string(core_.SendBurst(*request, *items, *messages, *step)));
  }
  if (command == "quit" || command == "drop") {
    std::optional<ClientId> client;
    if (n == 2) {
      client = ParseId(w[1]);
      if (!client || core_.Clients().count(*client) == 0) return Error("no client " + Quote(w[1]));
    } else if (n != 1) {
      return Error("usage: " + command + " [CLIENT]");
    }
    const std::size_t count = command == "quit" ? core_.SendQuit(client) : core_.Drop(client);
    return Ok(std::to_string(count));
  }
  if (command == "wait-timeout") {
    const auto ms = n == 2 ? ParseId(w[1]) : std::nullopt;
    if (!ms) return Error("usage: wait-timeout MS");
    waitLimit = std::chrono::milliseconds(*ms);
    return Ok();
  }
  if (command == "wait") {
    // wait [MS] WHAT ...: a leading number is this wait's own time limit.
    std::chrono::milliseconds limit = waitLimit;
    if (n >= 3 && ParseId(w[1])) {
      limit = std::chrono::milliseconds(*ParseId(w[1]));
      w.erase(w.begin() + 1);
      --n;
    }
    if (n < 2) return Error(kWaitUsage);
    const std::string what = text::ToLower(w[1]);
    std::function<std::optional<std::string>()> check;
    SimulatorCore& core = core_;
    if (what == "clients" && n == 3 && ParseId(w[2])) {
      const std::size_t wanted = *ParseId(w[2]);
      check = [&core, wanted]() -> std::optional<std::string> {
        std::size_t open = 0;
        for (const auto& [id, c] : core.Clients()) open += c.opened ? 1 : 0;
        if (open == wanted) return "ok " + std::to_string(open);
        return std::nullopt;
      };
    } else if (what == "menu") {
      // Without a title any displayed menu will do.
      const std::optional<std::string> title = n >= 3 ? std::optional<std::string>(Join(w, 2, n)) : std::nullopt;
      check = [&core, title]() -> std::optional<std::string> {
        const auto& menus = core.Screen().Menus();
        if (menus.empty() || !menus.front().displayed) return std::nullopt;
        if (title && menus.front().title != *title) return std::nullopt;
        return "ok " + std::to_string(menus.front().client) + " " + std::to_string(menus.front().eventId) + " " +
               Quote(menus.front().title);
      };
    } else if (what == "text" && n >= 3) {
      const std::string wanted = Join(w, 2, n);
      check = [&core, wanted]() -> std::optional<std::string> {
        for (const ScreenText& t : core.Screen().Texts()) {
          if (t.text.find(wanted) != std::string::npos) return "ok " + Quote(t.text);
        }
        return std::nullopt;
      };
    } else if (what == "event" && (n == 3 || n == 4)) {
      const std::string& name = w[2];
      std::optional<std::uint32_t> data;
      if (n == 4) {
        const auto value = ParseNumber(w[3]);
        if (!value || *value < 0) return Error("not a data word: " + Quote(w[3]));
        data = static_cast<std::uint32_t>(*value);
      }
      check = [&core, name, data]() -> std::optional<std::string> {
        for (const ReceivedEvent& e : core.Events()) {
          if (text::EqualsNoCase(e.name, name) && (!data || e.data == *data)) {
            return "ok " + std::to_string(e.sequence) + " " + std::to_string(e.data);
          }
        }
        return std::nullopt;
      };
    } else if (what == "var" && n >= 4) {
      const std::optional<VariableId> id = model.Find(Join(w, 2, n - 1));
      if (!id) return Error("unknown variable " + Quote(Join(w, 2, n - 1)));
      const std::string wanted = w[n - 1];
      const VariableId variable = *id;
      check = [&core, variable, wanted]() -> std::optional<std::string> {
        const Variable& v = core.Model().Get(variable);
        const std::string shown = FormatValue(v.value, DefaultUnit(v.quantity));
        if (text::EqualsNoCase(shown, wanted)) return "ok " + shown;
        return std::nullopt;
      };
    } else if (what == "addon" && n >= 3) {
      const std::string wanted = Join(w, 2, n);
      check = [&core, wanted]() -> std::optional<std::string> {
        for (const auto& [id, c] : core.Clients()) {
          for (const AddonItem& item : c.addonMenu.Items()) {
            if (item.text == wanted) return "ok " + std::to_string(id) + " " + std::to_string(item.eventId);
            for (const AddonSubItem& sub : item.subItems) {
              if (sub.text == wanted) return "ok " + std::to_string(id) + " " + std::to_string(sub.eventId);
            }
          }
        }
        return std::nullopt;
      };
    } else {
      return Error(kWaitUsage);
    }
    if (auto done = check()) return Reply{{*done}, std::nullopt, false};
    return Reply{{}, Wait{std::move(check), Clock::now() + limit, limit}, false};
  }
  if (command == "exit") {
    Reply reply = Ok("bye");
    reply.exit = true;
    return reply;
  }
  return Error("unknown command " + Quote(w[0]) + " (try help)");
}

}  // namespace zelsim

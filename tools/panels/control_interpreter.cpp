#include "control_interpreter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>

#include "line_assembler.h"
#include "text/text.h"

namespace panels {

namespace {

// This is the largest step count a turn accepts in either direction, as the help text states.
constexpr int kMaxTurnSteps = 100;
// No single wait may ask for more than 600000 ms.
constexpr int kMaxWaitMs = 600000;
// How long a wait lasts when its command names no time.
constexpr int kDefaultWaitMs = 5000;

// Only spaces are removed; tabs stay.
std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The code is printed as four upper-case hex digits, so 0x5002 gives "5002".
std::string Hex4(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", code);
  return text;
}

// For example, Ok("bye") gives "ok bye", while Ok() gives just "ok".
std::vector<std::string> Ok(const std::string& text = {}) { return {text.empty() ? "ok" : "ok " + text}; }
std::vector<std::string> Err(const std::string& text) { return {"error " + text}; }

}  // namespace

// A backslash goes before each '"' and '\', which Arguments::Text undoes: a"b becomes "a\"b".
std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

const std::vector<ControlCommandHelp>& ControlCommandList() {
  // The list is built once; help prints the commands in this order.
  static const std::vector<ControlCommandHelp> list = {
      {"help", "list the commands"},
      {"status", "client address or none, board count, lines received and refused, pending waits"},
      {"boards", "one BOARD line per connector: type, name and element counts"},
      {"press C S", "switch S of the board in connector C on (a selector position: select it)"},
      {"release C S", "switch S off (not for selector positions)"},
      {"toggle C S", "switch S to the other position (a selector position: select it)"},
      {"click C S", "press and release switch S (a selector position: select it)"},
      {"turn C E N", "turn encoder E by N steps: N > 0 sends direction W, N < 0 direction C (|N| <= 100)"},
      {"digits C [FIRST COUNT]", "the digits as quoted text, a lit point as \".\" after its digit"},
      {"leds C", "one character per LED, LED 1 first: 1 lit, 0 dark"},
      {"led C N", "on or off"},
      {"switches C", "one character per switch, switch 1 first: 1 on, 0 off"},
      {"show [C]", "a PANEL line for one or every board: windows, LEDs, switches, display test"},
      {"log [N]", "the last N (default all) received lines as LOG lines, refused ones with the reason"},
      {"log times [N]",
       "as log [N], with each line's arrival in ms since the start: LOG <seq> <ms> <line>; <=<ms> when it came in one "
       "read with a later line and arrived no later"},
      {"log clear", "forget the received lines"},
      {"malformed", "how many received lines were refused"},
      {"disconnect", "close the client connection"},
      {"announce", "send identity, STATE=2, every BOARD and CONFIG line and STATE=4 again"},
      {"raw TEXT", "send TEXT and CR LF to the client as it stands"},
      {"plug C TYPE [NAME]", "put a fresh board of hexadecimal TYPE into connector C (announce tells the client)"},
      {"unplug C", "empty connector C"},
      {"wait [MS] client", "answer when a client is connected, or error after MS (default 5000) milliseconds"},
      {"wait [MS] noclient", "answer when no client is connected"},
      {"wait [MS] log TEXT", "answer when a recorded line contains TEXT"},
      {"wait [MS] digits C TEXT", "answer when the digits of board C read TEXT (trailing blanks ignored)"},
      {"wait [MS] led C N on|off", "answer when LED N of board C is on or off"},
      {"quit", "end the program"},
  };
  return list;
}

// The words of one control line. Text arguments may be given in double
// quotes to keep leading or trailing blanks.
class ControlInterpreter::Arguments {
 public:
  explicit Arguments(std::string_view line) : rest_(line) {}

  // Leading blanks, including CR, are skipped first; the word then ends at a space or tab.
  std::optional<std::string> Word() {
    SkipBlanks();
    if (rest_.empty()) return std::nullopt;
    size_t end = 0;
    while (end < rest_.size() && rest_[end] != ' ' && rest_[end] != '\t') ++end;
    std::string word(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return word;
  }

  // One optional leading '+' is allowed, and from_chars must use up the whole word. "12a", "+" and
  // a missing word all give "expected <what>", and a parsed value outside low..high gives the
  // range message. For example, "+5" reads as 5.
  bool Int(int low, int high, int& value, const char* what, std::string& error) {
    const auto word = Word();
    const char* begin = word ? word->data() : nullptr;
    const char* end = word ? word->data() + word->size() : nullptr;
    if (word && !word->empty() && word->front() == '+') ++begin;
    if (!word || std::from_chars(begin, end, value).ptr != end || begin == end) {
      error = std::string("expected ") + what;
      return false;
    }
    if (value < low || value > high) {
      error = std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high);
      return false;
    }
    return true;
  }

  // The rest of the line: a quoted text, or the words with outer blanks removed.
  std::optional<std::string> Text() {
    SkipBlanks();
    if (rest_.empty() || rest_.front() != '"') {
      std::string text(rest_);
      rest_ = {};
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      return text;
    }
    std::string text;
    for (size_t i = 1; i < rest_.size(); ++i) {
      if (rest_[i] == '\\' && i + 1 < rest_.size()) {
        text += rest_[++i];
      } else if (rest_[i] == '"') {
        rest_.remove_prefix(i + 1);
        SkipBlanks();
        if (!rest_.empty()) return std::nullopt;
        return text;
      } else {
        text += rest_[i];
      }
    }
    return std::nullopt;  // no closing quote
  }

  // Trailing blanks do not count, so "led 1 9 " still ends after the 9.
  bool AtEnd() {
    SkipBlanks();
    return rest_.empty();
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == '\r'))
      rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

// The interpreter keeps references to the controller and the link, so both must outlive it.
ControlInterpreter::ControlInterpreter(asio::any_io_executor executor, VirtualController& controller,
                                       ControllerLink& link)
    : executor_(std::move(executor)), controller_(controller), link_(link) {}

// A timer whose cancel throws leaves the process in no state to go on.
ControlInterpreter::~ControlInterpreter() { CancelWaits(); }  // NOLINT(bugprone-exception-escape)

void ControlInterpreter::Execute(std::string_view line, Answer answer) {
  Arguments args(line);
  const auto word = args.Word();
  // A blank line or a line starting with '#' is still answered, with no lines at all.
  if (!word || word->front() == '#') return answer({});  // blank lines and comments need no answer
  bool deferred = false;
  // Command words are matched in lower case, so "HELP" and "help" are the same. When Run stores
  // the answer for a wait it sets `deferred`, and Execute must not answer as well.
  std::vector<std::string> lines = Run(args, text::ToLower(*word), answer, deferred);
  if (!deferred) answer(std::move(lines));
}

std::vector<std::string> ControlInterpreter::Run(Arguments& args, const std::string& word, Answer& answer,
                                                 bool& deferred) {
  std::string error;
  if (word == "help") {
    std::vector<std::string> lines;
    for (const auto& command : ControlCommandList())
      lines.push_back(std::string("HELP ") + command.syntax + " -- " + command.meaning);
    lines.push_back("ok");
    return lines;
  }
  if (word == "status") {
    return Ok("client " + (link_.ClientConnected() ? link_.ClientAddress() : std::string("none")) + " boards " +
              std::to_string(controller_.Connectors().size()) + " received " +
              std::to_string(controller_.ReceivedCount()) + " refused " + std::to_string(controller_.RefusedCount()) +
              " waits " + std::to_string(waits_.size()));
  }
  if (word == "boards") {
    std::vector<std::string> lines;
    for (int connector : controller_.Connectors()) {
      const VirtualPanel& panel = *controller_.Panel(connector);
      const PanelKind& kind = panel.Kind();
      lines.push_back("BOARD " + std::to_string(connector) + " " + Hex4(kind.typeCode) + " " + panel.Name() +
                      " digits " + std::to_string(kind.digits) + " leds " + std::to_string(kind.leds) + " switches " +
                      std::to_string(kind.switches) + " encoders " + std::to_string(kind.encoders));
    }
    // The count is taken before the ok line is added, so it is the number of BOARD lines.
    lines.push_back("ok " + std::to_string(lines.size()));
    return lines;
  }
  if (word == "press" || word == "release" || word == "toggle" || word == "click") return SwitchCommand(args, word);
  if (word == "turn") return Turn(args);
  if (word == "digits") {
    const VirtualPanel* panel = PanelArgument(args, error);
    if (!panel) return Err(error);
    // With no further arguments the whole display is quoted. Otherwise both the first digit and
    // the count must lie in 1..digits of this board.
    if (args.AtEnd()) return Ok(QuoteText(panel->Display().Text()));
    int first = 0, count = 0;
    if (!args.Int(1, panel->Kind().digits, first, "first digit", error) ||
        !args.Int(1, panel->Kind().digits, count, "digit count", error))
      return Err(error);
    return Ok(QuoteText(panel->Display().Text(first, count)));
  }
  if (word == "leds" || word == "switches") {
    const VirtualPanel* panel = PanelArgument(args, error);
    if (!panel) return Err(error);
    return Ok(word == "leds" ? panel->LedBits() : panel->SwitchBits());
  }
  if (word == "led") {
    const VirtualPanel* panel = PanelArgument(args, error);
    int led = 0;
    // When the panel is null, PanelArgument has already set the error, and the short circuit skips
    // reading the LED number.
    if (!panel || !args.Int(1, panel->Kind().leds, led, "LED number", error)) return Err(error);
    return Ok(panel->LedOn(led) ? "on" : "off");
  }
  if (word == "show") return Show(args);
  if (word == "log") return LogCommand(args);
  if (word == "malformed") return Ok(std::to_string(controller_.RefusedCount()));
  if (word == "disconnect") {
    if (!link_.ClientConnected()) return Err("no client");
    link_.DisconnectClient();
    return Ok("disconnected");
  }
  if (word == "announce") {
    if (!link_.ClientConnected()) return Err("no client");
    link_.AnnounceToClient();
    return Ok("announced " + std::to_string(controller_.Connectors().size()) + " boards");
  }
  if (word == "raw") {
    const auto text = args.Text();
    if (!text) return Err("unterminated quoted text");
    // The raw text is sent followed by CR LF, so it must not carry control characters of its own.
    // The text checks come before the client check.
    if (std::any_of(text->begin(), text->end(), [](char c) { return c < 0x20 || c > 0x7E; }))
      return Err("raw text must be printable");
    if (!link_.ClientConnected()) return Err("no client");
    link_.SendToClient({*text});
    return Ok("sent " + *text);
  }
  if (word == "plug") return Plug(args);
  if (word == "unplug") {
    int connector = 0;
    if (!args.Int(1, 8, connector, "connector", error)) return Err(error);
    if (!controller_.Unplug(connector)) return Err("connector " + std::to_string(connector) + " is empty");
    return Ok("unplugged " + std::to_string(connector));
  }
  if (word == "wait") return StartWait(args, answer, deferred);
  if (word == "quit") {
    link_.RequestShutdown();
    return Ok("bye");
  }
  return Err("unknown command \"" + EscapeForLog(word) + "\"; try help");
}

// Returns null with `error` set both for a bad connector number and for an empty connector.
const VirtualPanel* ControlInterpreter::PanelArgument(Arguments& args, std::string& error) const {
  int connector = 0;
  if (!args.Int(1, 8, connector, "connector", error)) return nullptr;
  const VirtualPanel* panel = controller_.Panel(connector);
  if (!panel) error = "no board in connector " + std::to_string(connector);
  return panel;
}

std::vector<std::string> ControlInterpreter::Delivered(const std::vector<std::string>& lines) {
  std::string text;
  // Several identical lines are summarised by count: three copies of L give "3 x L". Different
  // lines are joined with spaces.
  if (lines.size() > 1 && std::all_of(lines.begin(), lines.end(), [&](const auto& l) { return l == lines.front(); })) {
    text = std::to_string(lines.size()) + " x " + lines.front();
  } else {
    for (const auto& line : lines) text += (text.empty() ? "" : " ") + line;
  }
  // The panel has already changed state, so the lines are dropped but the answer is still ok.
  if (!link_.ClientConnected()) return Ok("not sent (no client): " + text);
  link_.SendToClient(lines);
  return Ok("sent " + text);
}

std::vector<std::string> ControlInterpreter::SwitchCommand(Arguments& args, const std::string& word) {
  std::string error;
  int connector = 0, number = 0;
  if (!args.Int(1, 8, connector, "connector", error) || !args.Int(1, 999, number, "switch number", error))
    return Err(error);
  VirtualPanel* panel = controller_.Panel(connector);
  if (!panel) return Err("no board in connector " + std::to_string(connector));

  std::vector<std::string> lines;
  bool ok = true;
  // A selector position is selected by every command except release, so toggle and click never
  // turn it off.
  if (panel->IsSelectorPosition(number) && word != "release") {
    ok = panel->SetSwitch(number, true, lines, error);
  } else if (word == "press" || word == "release") {
    ok = panel->SetSwitch(number, word == "press", lines, error);
  } else if (word == "toggle") {
    ok = panel->SetSwitch(number, !panel->SwitchOn(number), lines, error);
  } else {  // click
    // The press line comes before the release line in `lines`; if the press fails, no release is
    // tried.
    ok = panel->SetSwitch(number, true, lines, error) && panel->SetSwitch(number, false, lines, error);
  }
  if (!ok) return Err(error);
  return Delivered(lines);
}

std::vector<std::string> ControlInterpreter::Turn(Arguments& args) {
  std::string error;
  int connector = 0, encoder = 0, steps = 0;
  if (!args.Int(1, 8, connector, "connector", error) || !args.Int(1, 99, encoder, "encoder number", error) ||
      !args.Int(-kMaxTurnSteps, kMaxTurnSteps, steps, "step count", error))
    return Err(error);
  // Zero lies inside the range but is refused on its own.
  if (steps == 0) return Err("step count must not be 0");
  VirtualPanel* panel = controller_.Panel(connector);
  if (!panel) return Err("no board in connector " + std::to_string(connector));
  std::vector<std::string> lines;
  if (!panel->Turn(encoder, steps, lines, error)) return Err(error);
  return Delivered(lines);
}

std::vector<std::string> ControlInterpreter::Show(Arguments& args) {
  std::vector<int> connectors = controller_.Connectors();
  if (!args.AtEnd()) {
    std::string error;
    const VirtualPanel* panel = PanelArgument(args, error);
    if (!panel) return Err(error);
    // With a connector given, only that board is shown; without one, every plugged board is.
    connectors = {panel->Connector()};
  }
  std::vector<std::string> lines;
  for (int connector : connectors) {
    const VirtualPanel& panel = *controller_.Panel(connector);
    std::string line =
        "PANEL " + std::to_string(connector) + " " + Hex4(panel.TypeCode()) + " " + panel.Name() + " windows";
    // There is one quoted text per display window of the board's kind, each taken from its own
    // first digit and count.
    for (const auto& window : panel.Kind().windows)
      line += " " + QuoteText(panel.Display().Text(window.firstDigit, window.digitCount));
    line += " leds " + panel.LedBits() + " switches " + panel.SwitchBits();
    line += panel.DisplayTest() ? " test on" : " test off";
    lines.push_back(std::move(line));
  }
  lines.push_back("ok " + std::to_string(connectors.size()));
  return lines;
}

std::vector<std::string> ControlInterpreter::LogCommand(Arguments& args) {
  // The copy looks ahead without using up `args`. "log clear" counts only when clear is the last
  // word, so "log clear 5" falls through and fails as a bad entry count.
  Arguments peek = args;
  if (const auto word = peek.Word(); word && text::ToLower(*word) == "clear" && peek.AtEnd()) {
    controller_.ClearLog();
    return Ok("cleared");
  }
  bool withTimes = false;
  if (const auto word = Arguments(args).Word(); word && text::ToLower(*word) == "times") {
    withTimes = true;
    args.Word();
  }
  const auto& log = controller_.Log();
  size_t count = log.size();
  if (!args.AtEnd()) {
    std::string error;
    int n = 0;
    // The requested count is capped by kLogCapacity and then by the log's size, so the iterator
    // below never goes before log.begin().
    if (!args.Int(1, static_cast<int>(VirtualController::kLogCapacity), n, "entry count or clear", error))
      return Err(error);
    count = std::min(count, static_cast<size_t>(n));
  }
  std::vector<std::string> lines;
  // The last `count` entries are listed, oldest first.
  for (auto it = log.end() - static_cast<std::ptrdiff_t>(count); it != log.end(); ++it) {
    std::string line = "LOG " + std::to_string(it->sequence) + " ";
    // Entries without an exact time get a "<=" prefix, as described in the help for log times.
    if (withTimes) line += (it->exactTime ? "" : "<=") + std::to_string(it->milliseconds) + " ";
    line += it->line;
    if (!it->accepted) line += " refused: " + it->reason;
    lines.push_back(std::move(line));
  }
  lines.push_back("ok " + std::to_string(count));
  return lines;
}

std::vector<std::string> ControlInterpreter::Plug(Arguments& args) {
  std::string error;
  int connector = 0;
  if (!args.Int(1, 8, connector, "connector", error)) return Err(error);
  const auto type = args.Word();
  // An empty rest gives an empty name rather than nullopt, so only a missing type or an unclosed
  // quote fails here.
  const auto name = args.Text();
  if (!type || !name) return Err("expected: plug C TYPE [NAME]");
  Layout layout;
  // The arguments are rebuilt as a layout entry such as "3=5002:COM" so that ParseLayout checks
  // the type and name. Its single entry is then plugged in.
  if (!ParseLayout(std::to_string(connector) + "=" + *type + (name->empty() ? "" : ":" + *name), layout, error))
    return Err(error);
  controller_.Plug(layout.front());
  const VirtualPanel& panel = *controller_.Panel(connector);
  return Ok("plugged " + std::to_string(connector) + " " + Hex4(panel.TypeCode()) + " " + panel.Name());
}

std::vector<std::string> ControlInterpreter::StartWait(Arguments& args, Answer& answer, bool& deferred) {
  std::string error;
  // wait [MS] WHAT ...: a leading number is the wait's own time limit.
  int timeoutMs = kDefaultWaitMs;
  // A first word starting with a digit or '-' is taken as the timeout. "wait 2000 client" waits
  // 2000 ms, "wait client" uses 5000 ms, and "-5" fails the 0-and-up range.
  if (const auto first = Arguments(args).Word();
      first && !first->empty() && (std::isdigit(static_cast<unsigned char>(first->front())) || first->front() == '-')) {
    if (!args.Int(0, kMaxWaitMs, timeoutMs, "timeout in milliseconds", error)) return Err(error);
  }
  const auto what = args.Word();
  if (!what) return Err("expected: wait [MS] client|noclient|log|digits|led ...");
  const std::string kind = text::ToLower(*what);

  Wait wait;
  if (kind == "client" || kind == "noclient") {
    const bool wanted = kind == "client";
    // Every kind of wait becomes a predicate that StateChanged checks again after each change.
    wait.satisfied = [this, wanted] { return link_.ClientConnected() == wanted; };
    wait.success = wanted ? "client connected" : "no client";
  } else if (kind == "log") {
    const auto text = args.Text();
    if (!text || text->empty()) return Err("expected: wait [MS] log TEXT");
    wait.satisfied = [this, text = *text] {
      const auto& log = controller_.Log();
      return std::any_of(log.begin(), log.end(), [&](const auto& e) { return e.line.find(text) != std::string::npos; });
    };
    wait.success = "log " + *text;
  } else if (kind == "digits") {
    int connector = 0;
    if (!args.Int(1, 8, connector, "connector", error)) return Err(error);
    const auto text = args.Text();
    if (!text) return Err("unterminated quoted text");
    // Trailing blanks are removed on both sides, so an expected "118.000 " matches a display that
    // reads "118.000".
    wait.satisfied = [this, connector, expected = TrimTrailingBlanks(*text)] {
      const VirtualPanel* panel = controller_.Panel(connector);
      return panel && TrimTrailingBlanks(panel->Display().Text()) == expected;
    };
    wait.success = "digits " + QuoteText(*text);
  } else if (kind == "led") {
    int connector = 0, led = 0;
    if (!args.Int(1, 8, connector, "connector", error) || !args.Int(1, 999, led, "LED number", error))
      return Err(error);
    const auto state = args.Word();
    if (!state || (text::ToLower(*state) != "on" && text::ToLower(*state) != "off")) return Err("expected on or off");
    const bool on = text::ToLower(*state) == "on";
    wait.satisfied = [this, connector, led, on] {
      const VirtualPanel* panel = controller_.Panel(connector);
      // The wait is not met while the connector is empty, so it can also wait for a board that is
      // plugged in later.
      return panel && panel->LedOn(led) == on;
    };
    wait.success = "led " + std::string(on ? "on" : "off");
  } else {
    return Err("cannot wait for \"" + EscapeForLog(kind) + "\"");
  }
  // Each kind must use up the whole line, so extra words are refused before any wait is stored.
  if (!args.AtEnd()) return Err("unexpected text after the wait condition");

  // A condition that already holds is answered at once, with no timer. A zero timeout on an unmet
  // condition fails at once.
  if (wait.satisfied()) return Ok(wait.success);
  if (timeoutMs == 0) return Err("timeout after 0 ms");

  // Ids only ever grow, so a timer handler can never find a newer wait under the id it captured.
  const uint64_t id = nextWait_++;
  wait.answer = std::move(answer);
  wait.timer = std::make_shared<asio::steady_timer>(executor_, std::chrono::milliseconds(timeoutMs));
  // The weak_ptr to lifetime_ tells the handler whether the interpreter still exists. Looking up
  // the id means a wait already answered by StateChanged is not answered a second time.
  wait.timer->async_wait([this, alive = std::weak_ptr<int>(lifetime_), id, timeoutMs](const std::error_code& ec) {
    // cancelled, or expired just before the interpreter went away
    if (ec || alive.expired()) return;
    const auto it = waits_.find(id);
    if (it == waits_.end()) return;
    // The entry is removed before the late answer runs, so a command started by that answer sees
    // waits_ without it.
    Answer late = std::move(it->second.answer);
    waits_.erase(it);
    late(Err("timeout after " + std::to_string(timeoutMs) + " ms"));
  });
  waits_.emplace(id, std::move(wait));
  deferred = true;
  return {};
}

void ControlInterpreter::StateChanged() {
  // Collect first: an answer may start the session's next command, which
  // may add a wait.
  std::vector<std::pair<Answer, std::string>> ready;
  for (auto it = waits_.begin(); it != waits_.end();) {
    if (it->second.satisfied()) {
      // Cancelling makes the timer handler run with an error code, so it returns without
      // answering.
      it->second.timer->cancel();
      ready.emplace_back(std::move(it->second.answer), std::move(it->second.success));
      it = waits_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [answer, success] : ready) answer(Ok(success));
}

void ControlInterpreter::CancelWaits() {
  // Pending answers are dropped here and never called.
  for (auto& [id, wait] : waits_) wait.timer->cancel();
  waits_.clear();
}

}  // namespace panels

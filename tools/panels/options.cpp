/*
 * Turns the program's argument list into a CommandLine and builds the help text. ParseCommandLine
 * reads the arguments once, left to right, taking each value either from "--option=value" or from
 * the next argument. Port values go through ParsePort and a layout through LoadLayout, and the
 * first failure stops parsing with a message in error. UsageText ends with the control commands
 * that the interpreter lists, so the help text follows that list.
 */
#include "options.h"

#include <charconv>

#include "control_interpreter.h"

namespace panels {

namespace {

// Accepts only a whole, non-empty decimal number up to 65535. For example "8080" passes, "80x"
// stops early, "70000" is too large, and "-1" or "+80" are not digits to from_chars. The port is
// written only on success, so on failure the caller's default stays.
bool ParsePort(const std::string& text, uint16_t& port) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& commandLine, std::string& error) {
  // Collected here and applied after the loop, so the order of --stdin and --control-port does not
  // matter.
  bool stdinRequested = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool hasValue = false;
    // Only arguments beginning with "--" are split at the first "=", so "--port=0" gives option
    // "--port" and value "0". "-h=x" stays whole and is then an unknown option.
    if (const auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
      hasValue = true;
    }
    // Uses the value given after "=" if there was one. Otherwise it takes the next argument and
    // advances i so that the loop skips it. That argument is taken even if it looks like an
    // option: "--address --port" sets the address to "--port".
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        error = option + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };

    // Help does not end parsing; a later bad argument still fails, and usage is printed only when
    // the whole line parses.
    if (option == "--help" || option == "-h") {
      commandLine.help = true;
    } else if (option == "--address") {
      if (!takeValue()) return false;
      commandLine.server.address = value;
    } else if (option == "--port" || option == "--control-port" || option == "--http-port") {
      if (!takeValue()) return false;
      uint16_t port = 0;
      if (!ParsePort(value, port)) {
        // Names the option without any "=value" part, then the value that was refused. "--port="
        // gives an empty value, which ParsePort rejects.
        error = option;
        error += ": not a port number: " + value;
        return false;
      }
      if (option == "--port")
        commandLine.server.port = port;
      else if (option == "--control-port")
        commandLine.server.controlPort = port;
      else
        commandLine.server.httpPort = port;
    } else if (option == "--http-address") {
      if (!takeValue()) return false;
      commandLine.server.httpAddress = value;
    } else if (option == "--http-control") {
      commandLine.server.httpControl = true;
    } else if (option == "--layout") {
      // takeValue short-circuits, and LoadLayout sets its own message in error when it fails.
      if (!takeValue() || !LoadLayout(value, commandLine.server.layout, error)) return false;
    } else if (option == "--stdin") {
      stdinRequested = true;
    } else if (option == "--verbose" || option == "-v") {
      commandLine.server.verbose = true;
    } else {
      // Quotes the full argument as typed, including any "=value" part.
      error = "unknown option: " + args[i];
      return false;
    }
  }
  // Without a control port, standard input is the control channel.
  commandLine.server.stdinControl = stdinRequested || !commandLine.server.controlPort;
  return true;
}

std::string UsageText() {
  std::string text =
      "Usage: zelnora-panels [options]\n"
      "\n"
      "A stand-in Zelnora Ethernet I/O controller with virtual panels. It listens for\n"
      "one client (a new client replaces the old one), announces its boards and\n"
      "executes the client's LED, 7SEGMENT, DISPLAYTEST, RESEND and CLEAR commands.\n"
      "A control channel presses switches, turns encoders and reads the panels.\n"
      "\n"
      "Options:\n"
      "  --address A        address to listen on (default 127.0.0.1)\n"
      "  --port N           controller port (default 10346; 0 = any free port)\n"
      "  --control-port N   control channel port (0 = any free port); without it the\n"
      "                     control channel is standard input and output\n"
      "  --stdin            read control commands from standard input as well\n"
      "  --layout L         the boards: entries <connector>=<hex type>[:<name>]\n"
      "                     separated by \",\" (\"none\" for no boards), or the name of\n"
      "                     a file with one entry per line (\"#\" starts a comment)\n"
      "                     default: 1=5002,2=5006,3=5005,4=5007,5=5003\n"
      "  --http-port N      serve a web page of the panels on port N (0 = any free port)\n"
      "  --http-address A   address the page listens on (default 127.0.0.1)\n"
      "  --http-control     let the page click switches and turn knobs (default: read-only)\n"
      "  --verbose, -v      log every line received and sent on standard error\n"
      "  --help, -h         this text\n"
      "\n"
      "Once listening it prints \"controller port N\" and, with --control-port,\n"
      "\"control port N\" and, with --http-port, \"http port N\" on standard output.\n"
      "\n"
      "Board types: 5001/5004 single radio, 5002 multi-COM, 5003 transponder,\n"
      "5005 single NAV, 5006 single COMM, 5007 single ADF; other codes get a\n"
      "generic panel.\n"
      "\n"
      "Control commands (each answered by a line beginning ok or error, after any\n"
      "data lines):\n";
  // Each command takes two lines: its syntax, then its meaning indented below it.
  for (const auto& command : ControlCommandList())
    text += "  " + std::string(command.syntax) + "\n      " + command.meaning + "\n";
  return text;
}

}  // namespace panels

#include "command_line.h"

#include <charconv>

namespace zelsim {

const char* const kUsage =
    "Usage: zelnora-sim [options]\n"
    "\n"
    "A stand-in flight simulator: a SimConnect server (network protocols 2 to 6) with\n"
    "a model of the user aircraft's radios, for trying and testing SimConnect clients.\n"
    "\n"
    "Options:\n"
    "  --address A        address to listen on (default 127.0.0.1)\n"
    "  --port N           SimConnect port (default 500, the client library's default);\n"
    "                     0 picks any free port\n"
    "  --control-port N   control channel port (default 0: any free port)\n"
    "  --as S             the simulator to play: fsx (the default), p3d4, msfs2020 or\n"
    "                     msfs2024: its answer to Open, the protocol versions it takes,\n"
    "                     and whether it shows texts and menus (msfs* do not)\n"
    "  --no-stdin         do not read control commands from standard input\n"
    "  --help             this text\n"
    "\n"
    "Once listening it prints \"simconnect port N\" and \"control port N\" on standard\n"
    "output. The control channel is a line protocol (type \"help\" on it, or see\n"
    "tools/simulator/README.md); it is also read from standard input. Log lines go\n"
    "to standard error. SIGINT or SIGTERM (or the command \"exit\") end it.\n";

namespace {

bool ParsePort(const std::string& text, std::uint16_t& port) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  StandInOptions options;
  options.readStdin = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return ShowHelp{};
    if (arg == "--no-stdin") {
      options.readStdin = false;
      continue;
    }
    if (arg == "--as") {
      if (i + 1 >= args.size()) return BadCommandLine{"--as needs one of " + PersonaKeys()};
      const auto persona = FindPersona(args[++i]);
      if (!persona) return BadCommandLine{"--as needs one of " + PersonaKeys() + ", not " + args[i]};
      options.persona = *persona;
      continue;
    }
    if (arg == "--address" || arg == "--port" || arg == "--control-port") {
      if (i + 1 >= args.size()) return BadCommandLine{arg + " needs a value"};
      const std::string& value = args[++i];
      if (arg == "--address") {
        if (value.empty()) return BadCommandLine{"--address needs a value"};
        options.address = value;
      } else if (!ParsePort(value, arg == "--port" ? options.port : options.controlPort)) {
        return BadCommandLine{"not a port number: " + value};
      }
      continue;
    }
    return BadCommandLine{"unknown option: " + arg};
  }
  return options;
}

}  // namespace zelsim

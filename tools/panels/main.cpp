// zelnora-panels: a stand-in Ethernet I/O controller with virtual panels.

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include "options.h"
#include "panel_server.h"

namespace {

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  panels::CommandLine commandLine;
  std::string error;
  if (!panels::ParseCommandLine(args, commandLine, error)) {
    std::cerr << "zelnora-panels: " << error << "\nTry zelnora-panels --help\n";
    return 2;
  }
  if (commandLine.help) {
    std::cout << panels::UsageText();
    return 0;
  }

  // A closed standard output must end in a write error, not kill the program.
  std::signal(SIGPIPE, SIG_IGN);

  asio::io_context io;
  panels::PanelServer server(io, commandLine.server,
                             [](const std::string& message) { std::cerr << "zelnora-panels: " << message << '\n'; });
  if (!server.Listen(error)) {
    std::cerr << "zelnora-panels: " << error << '\n';
    return 1;
  }
  std::cout << "controller port " << server.ControllerPort() << '\n';
  if (server.ControlPort()) std::cout << "control port " << *server.ControlPort() << '\n';
  if (server.HttpPort()) std::cout << "http port " << *server.HttpPort() << '\n';
  std::cout << std::flush;

  asio::signal_set signals(io, SIGINT, SIGTERM);
  auto stop = [&] {
    std::error_code ignored;
    signals.cancel(ignored);
    server.Shutdown();
  };
  signals.async_wait([&](const std::error_code& ec, int signal) {
    if (ec) return;
    std::cerr << "zelnora-panels: signal " << signal << ", stopping\n";
    stop();
  });
  server.SetQuitHandler(stop);

  io.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A failure to set up (a signal set, a socket) ends the run with its reason.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "zelnora-panels: " << e.what() << '\n';
    return 1;
  }
}

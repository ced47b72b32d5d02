// zelnora-sim: the stand-in simulator's program.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>

#include <asio.hpp>

#include "command_line.h"
#include "stand_in_simulator.h"

namespace {

// Writes one stderr line stamped with local time to the millisecond, for example 14:03:07.042;
// to_time_t drops the milliseconds, so they are taken from the epoch count modulo 1000.
void Log(const std::string& line) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  // localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::fprintf(stderr, "%s.%03d zelnora-sim: %s\n", stamp, static_cast<int>(ms), line.c_str());
}

// Exit codes are 0 for help or a normal end, 2 for a bad command line and 1 when listening fails.
int Run(int argc, char** argv) {
  const zelsim::CommandLine commandLine = zelsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (std::holds_alternative<zelsim::ShowHelp>(commandLine)) {
    std::fputs(zelsim::kUsage, stdout);
    return 0;
  }
  if (const auto* bad = std::get_if<zelsim::BadCommandLine>(&commandLine)) {
    std::fprintf(stderr, "zelnora-sim: %s\n\n%s", bad->message.c_str(), zelsim::kUsage);
    return 2;
  }
  // Help and errors have already returned, so the options are the only alternative left.
  const auto& options = std::get<zelsim::StandInOptions>(commandLine);

  // Reading a terminal from the background then fails instead of stopping us.
  std::signal(SIGTTIN, SIG_IGN);
  // A write to a socket the client has already closed then comes back as an error on that socket
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  asio::io_context io;
  std::unique_ptr<zelsim::StandInSimulator> simulator;
  try {
    // The simulator binds its ports while it is constructed, so a busy or privileged port shows up
    // here as std::system_error.
    simulator = std::make_unique<zelsim::StandInSimulator>(io, options, Log);
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "zelnora-sim: cannot listen on %s: %s\n", options.address.c_str(), error.what());
    // Port 0 lets the system pick a free port, so it never needs the privilege hint.
    if (options.port != 0 && options.port < 1024) {
      std::fprintf(stderr, "zelnora-sim: ports below 1024 need privileges; try --port 0\n");
    }
    return 1;
  }

  asio::signal_set signals(io, SIGINT, SIGTERM);
  // On cancellation the handler runs with an error code, and the early return keeps that from
  // being logged as a signal.
  signals.async_wait([&](const asio::error_code& ec, int signal) {
    if (ec) return;
    Log(std::string("signal ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    simulator->Stop();
  });
  // The signal wait must be cancelled too, because while it is pending io.run() still has work and
  // would not return.
  simulator->OnExitCommand([&] {
    signals.cancel();
    simulator->Stop();
  });

  simulator->Start();
  // The ports go to stdout and are flushed at once, so a parent process can read the real numbers,
  // including any the system chose.
  std::printf("simconnect port %u\ncontrol port %u\n", static_cast<unsigned>(simulator->SimConnectPort()),
              static_cast<unsigned>(simulator->ControlPort()));
  std::fflush(stdout);
  Log("listening on " + options.address + ", simconnect port " + std::to_string(simulator->SimConnectPort()) +
      ", control port " + std::to_string(simulator->ControlPort()));

  // Returns only when no asynchronous work is left, that is after Stop and the cancelled signal
  // wait have let every pending operation finish.
  io.run();
  Log("ended");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Any other failure (a signal set, a socket) ends the run with its reason.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    // Exceptions that escape Run also end with exit code 1.
    Log(std::string("failed: ") + e.what());
    return 1;
  }
}

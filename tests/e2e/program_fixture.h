// The real program run against the stand-in simulator and controller, each a
// separate process on free loopback ports, in a data folder of its own.
#pragma once
#include <gtest/gtest.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "platform/profile.h"
#include "test_support/process.h"
#include "test_support/standins.h"
#include "test_support/temp_dir.h"

namespace e2e {

using namespace std::chrono_literals;
using test_support::Process;
using test_support::StandIn;

class ProgramFixture : public ::testing::Test {
 protected:
  std::string DataFolder() const { return dir.Path() + "/Halvardi Limited/SimConnect Modules"; }
  std::string Ini() const { return DataFolder() + "/Zelnora Ethernet Radios.ini"; }
  std::string Log() const { return test_support::ReadTextFile(DataFolder() + "/Zelnora Ethernet Radios.log"); }
  std::string Stderr() const { return test_support::ReadFile(dir.File("program.err")); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  bool WaitLog(const std::string& text, std::chrono::milliseconds timeout = 15s) const {
    return test_support::WaitFor([&] { return LogHas(text); }, timeout);
  }
  std::size_t LogCount(const std::string& text) const {
    std::string log = Log();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  // A free loopback port nobody listens on (for now).
  static unsigned short UnusedPort() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
  }

  void StartSimulator(unsigned short port = 0, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"--port", std::to_string(port), "--control-port", "0", "--no-stdin"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    sim = std::make_unique<StandIn>(ZEL_SIM_BINARY, arguments, dir.Path(), "sim", "simconnect");
    ASSERT_TRUE(sim->Ready()) << test_support::ReadFile(dir.File("sim.err"));
    simPort = sim->Port();
  }

  void StartPanels(const std::string& layout = "", const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"--port", "0", "--control-port", "0"};
    if (!layout.empty()) arguments.insert(arguments.end(), {"--layout", layout});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    panels = std::make_unique<StandIn>(ZEL_PANELS_BINARY, arguments, dir.Path(), "panels", "controller");
    ASSERT_TRUE(panels->Ready()) << test_support::ReadFile(dir.File("panels.err"));
  }

  // Settings and SimConnect.cfg for the stand-ins; `overrides` replace [Config] values.
  void Configure(const std::map<std::string, std::string>& overrides = {}) {
    std::filesystem::create_directories(DataFolder());
    std::ofstream ini(Ini());
    // The FSX family's protocol from the first Open, so that the stand-in's
    // first client is the program; negotiation has tests of its own.
    ini << "[Config]\nDebug=1\nExitOnConnectError=0\nShowMsgNoControllers=1\nSimConnectProtocol=4\n";
    if (panels) ini << "Hostname=127.0.0.1\nPort=" << panels->Port() << "\n";
    ini.close();
    for (const auto& [key, value] : overrides)
      EXPECT_TRUE(platform::WritePrivateProfileString("Config", key, value, Ini()));
    std::ofstream cfg(dir.File("SimConnect.cfg"));
    cfg << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << simPort << "\n";
  }

  void StartProgram() {
    Process::Options options;
    options.environment = {{"APPDATA", dir.Path()},
                           {"HOME", dir.Path()},
                           {"XDG_RUNTIME_DIR", dir.Path()},
                           {"WINEPREFIX", dir.File("no-prefix")},
                           {"ZEL_UI", "headless"}};
    for (const auto& [name, value] : programEnvironment) options.environment[name] = value;
    options.workingFolder = dir.Path();
    options.errorFile = dir.File("program.err");
    options.errorTerminal = errorTerminal;
    program = std::make_unique<Process>(ZEL_APP_BINARY, options);
  }

  // Simulator, controller and program up, the simulation running and the
  // controller's boards discovered.
  void StartAll(const std::string& layout = "", const std::vector<std::string>& panelsExtra = {}) {
    StartSimulator();
    StartPanels(layout, panelsExtra);
    Configure();
    StartProgram();
    ASSERT_EQ(Sim("wait clients 1"), "ok 1");
    ASSERT_EQ(Sim("wait addon About..."), "ok 1 3");
    ASSERT_EQ(Sim("sim start"), "ok running");
    ASSERT_EQ(Panels("wait 10000 client"), "ok client connected");
    ASSERT_TRUE(WaitLog("Checking if any radio needs configuration\n"));
  }

  std::string Sim(const std::string& command) { return sim->Control().Final(command); }
  std::string Panels(const std::string& command) { return panels->Control().Final(command); }

  void TearDown() override {
    // A failed test leaves what the program and the controller saw, as the
    // temporary folder goes with the fixture.
    if (HasFailure()) PrintEvidence();
    if (program) {
      program->Signal(SIGTERM);
      auto status = program->Wait(20s);
      EXPECT_TRUE(status.has_value());
      if (status) {
        EXPECT_EQ(*status, 0) << Stderr();
      }
    }
  }

  void PrintEvidence() {
    std::cout << "---- program log ----\n" << Log() << "---- end of program log ----\n";
    if (panels && panels->Ready()) {
      std::cout << "---- controller log times ----\n";
      for (const std::string& line : panels->Control().Command("log times")) std::cout << line << "\n";
      std::cout << "---- end of controller log times ----\n";
    }
  }

  test_support::TempDir dir;
  unsigned short simPort = 0;
  std::unique_ptr<StandIn> sim;
  std::unique_ptr<StandIn> panels;
  std::unique_ptr<Process> program;
  std::map<std::string, std::string> programEnvironment;  // added to the program's
  bool errorTerminal = false;  // the program's standard error is a terminal (program->TerminalText())
};

}  // namespace e2e

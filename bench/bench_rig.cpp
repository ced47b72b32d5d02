#include "bench_rig.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

BenchRig::BenchRig(TapRelay::Observer simulatorObserver, TapRelay::Observer controllerObserver)
    : simulatorObserver_(std::move(simulatorObserver)), controllerObserver_(std::move(controllerObserver)) {}

BenchRig::~BenchRig() {
  // The program gets SIGTERM and up to 20 s to exit before its Process is released.
  if (program_) {
    program_->Signal(SIGTERM);
    program_->Wait(std::chrono::seconds(20));
  }
  // The relays close before the stand-ins go.
  program_.reset();
  simulatorLink_.reset();
  controllerLink_.reset();
}

// The answer must match exactly. The error carries both the label and the actual answer, so a
// failed start shows what came back.
void BenchRig::Expect(const std::string& answer, const std::string& expected, const std::string& what) {
  if (answer != expected) throw std::runtime_error(what + ": " + answer);
}

void BenchRig::Start() {
  sim_ = std::make_unique<test_support::StandIn>(
      ZEL_SIM_BINARY, std::vector<std::string>{"--port", "0", "--control-port", "0", "--no-stdin"}, dir_.Path(), "sim",
      "simconnect");
  // One MultiCOM, which needs no assignment menu.
  panels_ = std::make_unique<test_support::StandIn>(
      ZEL_PANELS_BINARY, std::vector<std::string>{"--port", "0", "--control-port", "0", "--layout", "1=5002"},
      dir_.Path(), "panels", "controller");
  if (!sim_->Ready() || !panels_->Ready()) throw std::runtime_error("the stand-ins did not start");
  simulatorLink_ = std::make_unique<TapRelay>(TapRelay::Framing::SimConnect, sim_->Port(), simulatorObserver_);
  controllerLink_ = std::make_unique<TapRelay>(TapRelay::Framing::Lines, panels_->Port(), controllerObserver_);

  // The INI goes under the temp folder, which the environment below makes the program's APPDATA
  // and HOME.
  std::filesystem::create_directories(DataFolder());
  // Debug logging off, as users run it.
  std::ofstream(DataFolder() + "/Zelnora Ethernet Radios.ini")
      << "[Config]\nDebug=0\nExitOnConnectError=0\nShowMsgNoControllers=1\nHostname=127.0.0.1\nPort="
      << controllerLink_->Port() << "\n";
  std::ofstream(dir_.File("SimConnect.cfg"))
      << "[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort=" << simulatorLink_->Port() << "\n";

  test_support::Process::Options options;
  options.environment = {{"APPDATA", dir_.Path()},
                         {"HOME", dir_.Path()},
                         {"XDG_RUNTIME_DIR", dir_.Path()},
                         {"WINEPREFIX", dir_.File("no-prefix")},
                         {"ZEL_UI", "headless"}};
  options.workingFolder = dir_.Path();
  options.errorFile = dir_.File("program.err");
  program_ = std::make_unique<test_support::Process>(ZEL_APP_BINARY, options);

  // Each check must return exactly the given text, or Start throws and the rig's destructor cleans
  // up.
  Expect(Sim("wait-timeout 20000"), "ok", "simulator control");
  Expect(Sim("wait clients 1"), "ok 1", "the program did not connect to the simulator");
  Expect(Sim("wait addon About..."), "ok 1 3", "the program did not add its menu");
  Expect(Sim("sim start"), "ok running", "the simulation did not start");
  Expect(Panels("wait 20000 client"), "ok client connected", "the program did not connect to the controller");
}

// The Windows executable under Wine against the stand-in simulator and
// controller running natively on loopback. Needs ZEL_WINDOWS_BUILD (the
// Windows build folder) and a WINEPREFIX of its own, which the test empties
// of the program's files; skipped without them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/process.h"
#include "test_support/standins.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Process;
using test_support::StandIn;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// `wine` from ZEL_WINE or the PATH.
std::string FindWine() {
  if (const std::string wine = Environment("ZEL_WINE"); !wine.empty()) return wine;
  std::istringstream path(Environment("PATH"));
  for (std::string folder; std::getline(path, folder, ':');) {
    const fs::path candidate = fs::path(folder) / "wine";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

class WineProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string build = Environment("ZEL_WINDOWS_BUILD");
    const std::string prefix = Environment("WINEPREFIX");
    if (build.empty() || prefix.empty()) GTEST_SKIP() << "ZEL_WINDOWS_BUILD and WINEPREFIX are needed";
    exe_ = build + "/src/app/ZelnoraEthernetSimConnect.exe";
    quitHelper_ = build + "/tests/wine_e2e/zel_set_quit_event.exe";
    ASSERT_TRUE(fs::exists(exe_)) << exe_;
    ASSERT_TRUE(fs::exists(quitHelper_)) << quitHelper_;
    wine_ = FindWine();
    ASSERT_FALSE(wine_.empty()) << "no wine on the PATH";
    // Wine names the Windows user after the Unix one.
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    roaming_ = prefix + "/drive_c/users/" + user->pw_name + "/AppData/Roaming";
    ASSERT_TRUE(fs::is_directory(roaming_)) << roaming_ << ": is the prefix made (wineboot --init)?";
    fs::remove_all(DataFolder());
  }

  void TearDown() override {
    if (program_ && !program_->Wait(0ms)) {
      EXPECT_EQ(SetQuitEvent(), 0);
      const auto status = program_->Wait(20s);
      ASSERT_TRUE(status.has_value()) << "the quit event did not end the program\n" << Log();
      EXPECT_EQ(*status, 0) << Stderr();
    }
  }

  std::string DataFolder() const { return roaming_ + "/Halvardi Limited/SimConnect Modules"; }
  std::string Ini() const { return DataFolder() + "/Zelnora Ethernet Radios.ini"; }
  std::string Log() const { return test_support::ReadTextFile(DataFolder() + "/Zelnora Ethernet Radios.log"); }
  std::string Stderr() const { return test_support::ReadFile(dir_.File("program.err")); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  bool WaitLog(const std::string& text, std::chrono::milliseconds timeout = 20s) const {
    return test_support::WaitFor([&] { return LogHas(text); }, timeout);
  }
  std::size_t LogCount(const std::string& text) const {
    const std::string log = Log();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  std::unique_ptr<Process> Wine(const std::string& program, const std::string& name) {
    Process::Options options;
    options.arguments = {program};
    // No display: boxes return at once instead of waiting for a click.
    options.environment = {{"WINEDEBUG", "-all"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    options.workingFolder = dir_.Path();  // where SimConnect.cfg is read first
    options.errorFile = dir_.File(name + ".err");
    return std::make_unique<Process>(wine_, options);
  }

  // Another Windows process sets the quit event; its exit status.
  int SetQuitEvent() {
    const auto helper = Wine(quitHelper_, "quit-helper");
    const auto status = helper->Wait(20s);
    return status ? *status : -1;
  }

  // Simulator and controller up, the settings (debug log on) in the roaming
  // folder and SimConnect.cfg in the program's working folder.
  void StartStandIns() {
    sim_ = std::make_unique<StandIn>(ZEL_SIM_BINARY,
                                     std::vector<std::string>{"--port", "0", "--control-port", "0", "--no-stdin"},
                                     dir_.Path(), "sim", "simconnect");
    ASSERT_TRUE(sim_->Ready()) << test_support::ReadFile(dir_.File("sim.err"));
    // Wine's first start in a prefix (its server coming up) takes seconds.
    ASSERT_EQ(Sim("wait-timeout 30000"), "ok");
    panels_ =
        std::make_unique<StandIn>(ZEL_PANELS_BINARY, std::vector<std::string>{"--port", "0", "--control-port", "0"},
                                  dir_.Path(), "panels", "controller");
    ASSERT_TRUE(panels_->Ready()) << test_support::ReadFile(dir_.File("panels.err"));
    fs::create_directories(DataFolder());
    std::ofstream(Ini()) << "[Config]\r\nDebug=1\r\nExitOnConnectError=0\r\nShowMsgNoControllers=1\r\n"
                         << "Hostname=127.0.0.1\r\nPort=" << panels_->Port() << "\r\n";
    // The FSX family's protocol from the first Open, so that the stand-in's
    // first client is the program.
    std::ofstream(dir_.File("SimConnect.cfg"))
        << "[SimConnect]\r\nProtocol=IPv4\r\nAddress=127.0.0.1\r\nPort=" << sim_->Port() << "\r\nProtocolVersion=4\r\n";
  }

  // Everything up, the simulation running and the controller's boards found.
  void StartAll() {
    StartStandIns();
    program_ = Wine(exe_, "program");
    ASSERT_EQ(Sim("wait clients 1"), "ok 1") << Stderr();
    ASSERT_EQ(Sim("wait addon About..."), "ok 1 3");
    ASSERT_EQ(Sim("sim start"), "ok running");
    ASSERT_EQ(Panels("wait 20000 client"), "ok client connected");
    ASSERT_TRUE(WaitLog("Checking if any radio needs configuration\n")) << Log();
  }

  std::string Sim(const std::string& command) { return sim_->Control().Final(command); }
  std::string Panels(const std::string& command) { return panels_->Control().Final(command); }
  void ExpectDigits(const std::string& digits) {
    EXPECT_EQ(Panels("wait 5000 digits 1 " + digits), "ok digits \"" + digits + "\"");
  }

  test_support::TempDir dir_;
  std::string exe_;
  std::string quitHelper_;
  std::string wine_;
  std::string roaming_;
  std::unique_ptr<StandIn> sim_;
  std::unique_ptr<StandIn> panels_;
  std::unique_ptr<Process> program_;
};

TEST_F(WineProgramTest, FilesInTheRoamingFolderDiscoveryAndTheMultiComPanel) {
  ASSERT_NO_FATAL_FAILURE(StartAll());
  // The log header, in the Wine user's roaming application-data folder.
  const std::string log = Log();
  EXPECT_NE(log.find("* File Version: 1.2.5.0"), std::string::npos) << log;
  // Every board of the stand-in's default layout found and taken on.
  for (const char* board : {"5002:MultiCOM", "5006:SingleCOMM", "5005:SingleNAV", "5007:SingleADF", "5003:Transponder"})
    EXPECT_NE(log.find(std::string("Processing board: ") + board), std::string::npos) << board;
  EXPECT_EQ(LogCount("Found our device module, adding this board\n"), 5u);

  ExpectDigits("118.000118.025");
  EXPECT_EQ(Panels("wait 5000 led 1 9 on"), "ok led on");
  Panels("click 1 1");  // transfer
  ExpectDigits("118.025118.000");
  Panels("turn 1 2 1");  // whole MHz up
  ExpectDigits("118.025119.000");
  EXPECT_EQ(Sim("get \"COM STANDBY FREQUENCY:1\" MHz"), "ok 119");
  Panels("click 1 4");  // channel 4: COM2
  ExpectDigits("124.850121.500");
  EXPECT_EQ(Panels("wait 5000 led 1 10 on"), "ok led on");
  // The panel's channel, written by the system's profile calls.
  EXPECT_TRUE(
      test_support::WaitFor([&] { return test_support::ReadFile(Ini()).find("120482=4") != std::string::npos; }, 5s))
      << test_support::ReadFile(Ini());
}

TEST_F(WineProgramTest, ASecondInstanceEndsAtOnceAndTheQuitEventEndsTheFirst) {
  ASSERT_NO_FATAL_FAILURE(StartStandIns());
  program_ = Wine(exe_, "program");
  ASSERT_EQ(Sim("wait clients 1"), "ok 1") << Stderr();

  const auto second = Wine(exe_, "second");
  EXPECT_EQ(second->Wait(20s), 0);
  EXPECT_TRUE(LogHas("Mutex exists closing this instance...\n"));
  EXPECT_EQ(Sim("wait clients 1"), "ok 1");
  EXPECT_FALSE(program_->Wait(0ms).has_value());

  // Set by another Windows process.
  ASSERT_EQ(SetQuitEvent(), 0);
  const auto status = program_->Wait(20s);
  ASSERT_TRUE(status.has_value()) << "the quit event did not end the program\n" << Log();
  EXPECT_EQ(*status, 0) << Stderr();
  EXPECT_TRUE(LogHas("Closing thread and exiting...\n")) << Log();
}

TEST_F(WineProgramTest, ABrokenSimulatorLinkIsConnectedAgain) {
  ASSERT_NO_FATAL_FAILURE(StartAll());
  ASSERT_EQ(Sim("drop"), "ok 1");
  ASSERT_TRUE(WaitLog("Connection to SimConnect was broken...Going to try to connect again\n")) << Log();
  EXPECT_EQ(Sim("wait clients 1"), "ok 1");
  EXPECT_EQ(Sim("wait addon About..."), "ok 2 3");
  EXPECT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 2; }, 20s));
  EXPECT_EQ(Panels("wait 10000 client"), "ok client connected");
  ExpectDigits("118.000118.025");
}

}  // namespace

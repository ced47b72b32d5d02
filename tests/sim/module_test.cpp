// The module in this process: a scripted simulator (in-test SimConnect server),
// the stand-in controller in-process, and a recording device class.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <asio.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controller/ZelnoraMessageNames.h"
#include "panel_server.h"
#include "sim/SimConnectModule.h"
#include "simconnect/client_config.h"
#include "simconnect/open_answer.h"
#include "test_server.h"
#include "test_support/process.h"
#include "test_support/scripted_ui.h"
#include "test_support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace wire = simconnect::wire;

// What the recording devices were asked to do, in order, from any thread.
class Journal {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }
  bool Has(const std::string& entry) const {
    auto all = Entries();
    return std::find(all.begin(), all.end(), entry) != all.end();
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> entries_;
};
Journal journal;

class RecordingDevice : public CSimConnectDevice {
 public:
  explicit RecordingDevice(const DeviceCreateParams* params) : CSimConnectDevice(0x5002, params) {
    radioType = RADIO_MULTI_COM;
  }
  void SimConnectModuleDispatchProc(SIMCONNECT_RECV* message, DWORD) override {
    if (message->dwID == SIMCONNECT_RECV_ID_EVENT) {
      journal.Add("event " + std::to_string(reinterpret_cast<SIMCONNECT_RECV_EVENT*>(message)->uEventID));
    }
  }
  void ProcessSwitch(int connector, int switchNumber, int state) override {
    journal.Add("switch " + std::to_string(connector) + " " + std::to_string(switchNumber) + " " +
                std::to_string(state));
  }
  void ProcessEncoder(int, int, int) override {}
  void ApplyAvionicsState(BoardEntry&) override { journal.Add(std::string("avionics ") + (avionicsOn ? "1" : "0")); }
  void ApplyPanelLight(BoardEntry&) override { journal.Add(std::string("panel ") + (panelLightOn ? "1" : "0")); }
};

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("APPDATA", dir.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    ::setenv("WINEPREFIX", dir.File("none").c_str(), 1);

    panels::ServerOptions options;
    options.port = 0;
    options.layout = panels::DefaultLayout();
    panelServer = std::make_unique<panels::PanelServer>(panelIo, options, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(panelServer->Listen(error)) << error;
    panelThread = std::thread([this] { panelIo.run(); });

    std::string folder = dir.Path() + "/Halvardi Limited/SimConnect Modules";
    std::filesystem::create_directories(folder);
    iniPath = folder + "/Zelnora Ethernet Radios.ini";
    std::ofstream(iniPath) << "[Config]\nDebug=1\n"
                           << (withHostname
                                   ? "Hostname=127.0.0.1\nPort=" + std::to_string(panelServer->ControllerPort()) + "\n"
                                   : "");
    logPath = folder + "/Zelnora Ethernet Radios.log";

    simconnect::SetOpenConfigSources(
        simconnect::ConfigSources{{}, [this](const std::string& name) -> std::optional<std::string> {
                                    if (name == "SimConnect_Port_IPv4") return std::to_string(sim.Port());
                                    return std::nullopt;
                                  }});
    std::vector<std::unique_ptr<ISimConnectDeviceFactory>> factories;
    factories.push_back(std::make_unique<SimConnectDeviceFactory<RecordingDevice>>());
    module = std::make_unique<CSimConnectModule>("Zelnora Ethernet Radios", &ui, std::move(factories));
    runner = std::thread([this] { runResult = module->Run(); });
    ASSERT_TRUE(sim.Accept());
    ASSERT_TRUE(sim.ReadPacket());  // Open
    sim.Write(wire::EncodeMessage(wire::OpenMessage{"Scripted Simulator"}));
  }

  void TearDown() override {
    sim.Write(wire::EncodeMessage(wire::QuitMessage{}));
    if (runner.joinable()) runner.join();
    EXPECT_EQ(runResult, 0);
    module.reset();
    asio::post(panelIo, [this] { panelServer->Shutdown(); });
    panelThread.join();
    simconnect::SetOpenConfigSources(std::nullopt);
  }

  std::string Log() const { return test_support::ReadTextFile(logPath); }
  bool WaitLog(const std::string& text) const {
    return test_support::WaitFor([&] { return Log().find(text) != std::string::npos; });
  }
  void SendSimState(std::uint32_t state) {
    sim.Write(wire::EncodeMessage(wire::SystemStateMessage{1, state, 0.0f, ""}));
  }
  void SendEvent(std::uint32_t id) { sim.Write(wire::EncodeMessage(wire::EventMessage{0xFFFFFFFFu, id, 0})); }
  // A switch notification through the bridge, as the socket thread sends it;
  // returns once it has been handled.
  void Switch(int connector, int number, int state) {
    module->GetControllerLink().GetWindow()->Send(
        platform::RegisterMessage(zelnora::message_names::kSwitchNotification),
        static_cast<platform::WPARAM>(connector), static_cast<platform::LPARAM>((state << 16) | number));
  }
  void StartSimulationAndDiscover() {
    SendSimState(1);
    ASSERT_TRUE(WaitLog("Checking if any radio needs configuration\n"));
  }

  // The next text the module shows, skipping its other packets.
  std::string NextText() {
    while (auto packet = sim.ReadPacket()) {
      auto decoded = wire::DecodePacket(*packet);
      if (!decoded.packet) continue;
      if (auto* text = std::get_if<wire::TextPacket>(&*decoded.packet)) {
        return std::string(text->data.begin(), std::find(text->data.begin(), text->data.end(), 0));
      }
    }
    return "(none)";
  }

  bool withHostname = true;
  test_support::ScriptedUi ui;
  test_support::TempDir dir;
  std::string iniPath;
  std::string logPath;
  asio::io_context panelIo;
  std::unique_ptr<panels::PanelServer> panelServer;
  std::thread panelThread;
  simconnect::testing::TestServer sim;
  std::unique_ptr<CSimConnectModule> module;
  std::thread runner;
  int runResult = -1;
};

TEST_F(ModuleTest, SimStateOtherThanOneIsNotRunning) {
  SendSimState(2);
  ASSERT_TRUE(WaitLog("State 0"));
  std::string log = Log();
  EXPECT_LT(log.find("Sim state: 2"), log.find("State 0"));
  EXPECT_EQ(log.find("Zelnora Controller connected callback"), std::string::npos);
  SendEvent(7);  // SimStart connects the controller
  ASSERT_TRUE(WaitLog("Checking if any radio needs configuration\n"));
}

TEST_F(ModuleTest, ConfigurationEventIsHiddenFromDevices) {
  StartSimulationAndDiscover();
  SendEvent(5);
  SendEvent(77);
  ASSERT_TRUE(test_support::WaitFor([] { return journal.Has("event 77"); }));
  EXPECT_FALSE(journal.Has("event 5"));
  EXPECT_NE(Log().find("Board configuration"), std::string::npos);
}

TEST_F(ModuleTest, OneDataMessageCarriesBothDatumsInOrder) {
  StartSimulationAndDiscover();
  wire::SimObjectDataMessage data;
  data.requestId = 2;
  data.defineId = 1;
  data.flags = 3;
  data.defineCount = 2;
  data.data = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};  // panel light 0, avionics 1
  auto before = journal.Entries().size();
  sim.Write(wire::EncodeMessage(data));
  ASSERT_TRUE(WaitLog("SIM Avionics master switch: 1"));
  std::string log = Log();
  EXPECT_LT(log.find("SIM Panel Lights: 0"), log.find("SIM Avionics master switch: 1"));
  auto entries = journal.Entries();
  ASSERT_GE(entries.size(), before + 2);
  EXPECT_EQ(entries[before], "panel 0");
  EXPECT_EQ(entries[before + 1], "avionics 1");
}

TEST_F(ModuleTest, SwitchesReachTheDeviceOfTheirConnector) {
  StartSimulationAndDiscover();
  Switch(1, 4, 1);
  Switch(2, 1, 1);  // a connector without a device of ours
  EXPECT_TRUE(journal.Has("switch 1 4 1"));
  EXPECT_FALSE(journal.Has("switch 2 1 1"));
}

// A close posted by a socket that was replaced since (a reload racing the
// peer's close) must not close the connection that replaced it.
TEST_F(ModuleTest, CloseFromAReplacedSocketIsIgnored) {
  StartSimulationAndDiscover();
  platform::WindowHandle bridge = module->GetControllerLink().GetWindow();
  bridge->Post(platform::RegisterMessage(zelnora::message_names::kSocketClosed), 0, 0);  // no socket has number 0
  // Handled in order: once this state has been seen, so has the close.
  bridge->Send(platform::RegisterMessage(zelnora::message_names::kStateNotification), 7, 0);
  ASSERT_TRUE(WaitLog("State changed to: 7\n"));
  Switch(1, 5, 1);
  EXPECT_TRUE(journal.Has("switch 1 5 1"));
}

class FirstRunTest : public ModuleTest {
 protected:
  FirstRunTest() { withHostname = false; }
};

TEST_F(FirstRunTest, RunningSimulationOnlyShowsTheSetupNotice) {
  SendSimState(1);
  EXPECT_EQ(NextText(),
            "Zelnora Ethernet Radios need to be set up: Add-ons menu, Zelnora Ethernet Radios, Configuration...");
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_TRUE(ui.DialogsShown().empty());
}

TEST_F(FirstRunTest, PromptLeadsToTheDialogWhoseHostIsConnected) {
  ui.questionAnswer = dialogs::MessageResult::Yes;
  ui.dialogResult = dialogs::DialogResult::Ok;
  ui.dialogEntry = {"127.0.0.1", panelServer->ControllerPort(), true, false, true, false, {}};
  SendSimState(0);
  ASSERT_TRUE(WaitLog("State 0"));
  SendEvent(2);  // "Reload controller" while the simulation is not running
  ASSERT_TRUE(WaitLog("Checking if any radio needs configuration\n"));

  auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Zelnora Ethernet Radios hostname not set.\n\nWould you like to set this now (You can set it from the "
            "addon's menu at any time)?");
  EXPECT_EQ(boxes[0].caption, "Zelnora Ethernet Radio");
  EXPECT_EQ(boxes[0].buttons, dialogs::MessageButtons::YesNo);
  auto shown = ui.DialogsShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].hostname, "zelnora-eth");  // the controller's factory name
  EXPECT_EQ(shown[0].port, 10346);
  EXPECT_TRUE(shown[0].debug);
  EXPECT_FALSE(shown[0].showMsgNoControllers);

  std::string ini = test_support::ReadFile(iniPath);
  EXPECT_NE(ini.find("Hostname=127.0.0.1"), std::string::npos);
  EXPECT_NE(ini.find("Port=" + std::to_string(panelServer->ControllerPort())), std::string::npos);
  EXPECT_NE(ini.find("ShowMsgNoControllers=1"), std::string::npos);
  EXPECT_NE(ini.find("ExitOnConnectError=0"), std::string::npos);
}

// A server that takes the connection and never answers Open (a hung or
// still-loading simulator, or another program on that port) is said to be
// silent, then given up on and opened again, as after a broken link.
TEST(SilentSimulatorTest, UnansweredOpenIsReportedThenTriedAgain) {
  test_support::TempDir dir;
  ::setenv("APPDATA", dir.Path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  ::setenv("WINEPREFIX", dir.File("none").c_str(), 1);
  const std::string folder = dir.Path() + "/Halvardi Limited/SimConnect Modules";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Zelnora Ethernet Radios.ini") << "[Config]\nDebug=1\n";
  const auto log = [&] { return test_support::ReadTextFile(folder + "/Zelnora Ethernet Radios.log"); };

  simconnect::testing::TestServer silent;
  simconnect::SetOpenConfigSources(
      simconnect::ConfigSources{{}, [&](const std::string& name) -> std::optional<std::string> {
                                  if (name == "SimConnect_Port_IPv4") return std::to_string(silent.Port());
                                  return std::nullopt;
                                }});
  simconnect::SetOpenAnswerLimits(simconnect::OpenAnswerLimits{100ms, 600ms});
  int result = -1;
  {
    CSimConnectModule module("Zelnora Ethernet Radios");
    std::thread runner([&] { result = module.Run(); });
    ASSERT_TRUE(silent.Accept());
    ASSERT_TRUE(silent.ReadPacket());  // Open, never answered
    EXPECT_TRUE(silent.ClientClosed(10s));
    silent.Close();
    ASSERT_TRUE(silent.Accept(10s));   // opened again
    ASSERT_TRUE(silent.ReadPacket());  // Open
    silent.Write(wire::EncodeMessage(wire::OpenMessage{"Scripted Simulator"}));
    const std::string address = "127.0.0.1:" + std::to_string(silent.Port());
    EXPECT_TRUE(test_support::WaitFor(
        [&] { return log().find("Connected to the simulator at " + address + ".\n") != std::string::npos; }));
    silent.Write(wire::EncodeMessage(wire::QuitMessage{}));
    runner.join();

    const std::string text = log();
    const auto overdue = text.find("SimConnect at " + address + " took the connection but has not answered for ");
    const auto givenUp = text.find(" s; closing the connection to try again.\n");
    const auto broken = text.find("Connection to SimConnect was broken...Going to try to connect again\n");
    ASSERT_NE(overdue, std::string::npos) << text;
    ASSERT_NE(givenUp, std::string::npos) << text;
    ASSERT_NE(broken, std::string::npos) << text;
    EXPECT_LT(overdue, givenUp);
    EXPECT_LT(givenUp, broken);
  }
  EXPECT_EQ(result, 0);
  simconnect::SetOpenAnswerLimits(std::nullopt);
  simconnect::SetOpenConfigSources(std::nullopt);
}

// Ctrl+C in a run that is not the running instance (a second instance, a
// registration) ends that process only: the shared quit event stays clear.
TEST(QuitEventTest, CtrlCOutsideTheRunLeavesTheSharedQuitEventAlone) {
  test_support::TempDir dir;
  ::setenv("APPDATA", dir.Path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  ::setenv("WINEPREFIX", dir.File("none").c_str(), 1);
  auto runningInstances = platform::NamedEvent::OpenOrCreate(kQuitEventName);
  ASSERT_TRUE(runningInstances);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CSimConnectModule module("Zelnora Ethernet Radios");
        ::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_FALSE(runningInstances->Wait(0));
}

}  // namespace

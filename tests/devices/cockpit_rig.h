// Test support for the radio devices: a whole cockpit on loopback.
//
// - the stand-in simulator (tools/simulator), reached through our SimConnect
//   client library;
// - the stand-in controller with its virtual panels (tools/panels), reached
//   through our controller link (socket thread and bridge);
// - in between, the program's own controller link (CControllerLink: board
//   discovery and input routing) and a small stand-in of the rest of the
//   module: a dispatch loop that passes every simulator message to the device
//   registry every 10 ms.
//
// Tests look at the panels through the controller's control channel and at
// the simulator through its own, and read the module log file.
#pragma once

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controller/ZelnoraBoard.h"
#include "controller/ZelnoraSocket.h"
#include "devices/SimConnectDeviceManager.h"
#include "log/ModuleLog.h"
#include "panel_server.h"
#include "platform/condition_waiter.h"
#include "sim/ControllerLink.h"
#include "simconnect/client_config.h"
#include "simconnect/simconnect.h"
#include "simconnect/simulator_profile.h"
#include "test_support/control_client.h"
#include "test_support/process.h"
#include "test_support/read_file.h"
#include "test_support/temp_dir.h"
#include "tools/simulator/sim_harness.h"

namespace device_tests {

using namespace std::chrono_literals;

// One line of the module log.
struct LogLine {
  int level = -1;
  std::string tag;
  std::string message;  // with its line feed
};

// Lines of the log file from line `from` (0-based) on.
inline std::vector<LogLine> ReadLogLines(const std::string& path, std::size_t from = 0) {
  std::vector<LogLine> lines;
  const std::vector<std::string> all = test_support::ReadLines(path);
  for (std::size_t index = from; index < all.size(); ++index) {
    const std::string& text = all[index];
    LogLine line;
    // "date time level thread [tag] message"
    std::istringstream head(text);
    std::string date, time, thread;
    head >> date >> time >> line.level >> thread;
    const std::size_t open = text.find('[');
    const std::size_t close = text.find("] ", open);
    if (open != std::string::npos && close != std::string::npos) {
      line.tag = text.substr(open + 1, close - open - 1);
      line.tag.erase(0, line.tag.find_first_not_of(' '));
      line.message = text.substr(close + 2) + "\n";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The module's part around the real controller link: what it seeds the
// devices with, and counters of the link's discoveries and inputs.
class ModuleStandIn : public IControllerLinkOwner {
 public:
  ModuleStandIn(CSimConnectDeviceManager& registry, const DeviceCreateParams& params)
      : params_(params), link_(registry, *params.log, *this) {
    link_.SetRecovery(false);
  }

  // Starts the socket thread and connects it; the outcome comes through the link.
  bool Connect(const std::string& host, int port) { return link_.Connect(host, port); }

  // The module's last avionics and panel-light states, seeded into AddBoard.
  std::atomic<bool> avionicsOn{true};
  std::atomic<bool> panelLightOn{false};
  // In the bridge's turn, after the n-th seed (from 1) was handed out and
  // before its board reaches a device: where a simulator change may land.
  std::function<void(int n)> afterSeed;

  bool WaitDiscoveries(int count) {
    return waiter_.WaitFor([&] { return discoveries_ >= count; });
  }
  std::size_t Inputs() {
    return waiter_.Read([&] { return inputs_; });
  }
  bool WaitInputs(std::size_t count) {
    return waiter_.WaitFor([&] { return inputs_ >= count; });
  }
  CSimConnectDevice* DeviceOf(int connector) { return link_.DeviceOf(connector); }
  std::shared_ptr<CZelnoraBoard> BoardOf(int connector) { return link_.BoardOf(connector); }

  DeviceSeed SeedDevice() override {
    DeviceSeed seed{params_, [this] { return SimulatorPanelStates{avionicsOn.load(), panelLightOn.load()}; }};
    if (afterSeed) afterSeed(++seeds_);
    return seed;
  }
  void ControllerNews(News, int) override {}
  void ConnectDue() override {}
  void DiscoveryDone() override {
    waiter_.Update([&] { ++discoveries_; });
  }
  void InputHandled() override {
    waiter_.Update([&] { ++inputs_; });
  }

 private:
  const DeviceCreateParams params_;
  ConditionWaiter waiter_;
  int discoveries_ = 0;
  std::size_t inputs_ = 0;
  int seeds_ = 0;         // the turn's only
  CControllerLink link_;  // last: its bridge stops before the counters go
};

class Cockpit {
 public:
  Cockpit() = default;
  Cockpit(const Cockpit&) = delete;
  Cockpit& operator=(const Cockpit&) = delete;
  ~Cockpit() { Stop(); }

  // The simulator the stand-in plays (zelnora-sim --as); set before Start.
  std::string persona = "fsx";

  // `layout` as the stand-in controller takes it ("1=5002,2=5002"); empty: no
  // controller at all. `ini` is the settings file's text before the start
  // (empty: no file).
  ::testing::AssertionResult Start(const std::string& layout, const std::string& ini = "") {
    iniPath = dir_.File("Zelnora Ethernet Radios.ini");
    logPath = dir_.File("Zelnora Ethernet Radios.log");
    if (!ini.empty()) std::ofstream(iniPath) << ini;
    log.SetPath(logPath);
    log.Enable();

    sim_ = std::make_unique<zelsim::testing::RunningSimulator>(persona);
    simControl_ = std::make_unique<test_support::ControlClient>(sim_->ControlPort());
    const std::uint16_t simPort = sim_->SimConnectPort();
    simconnect::SetOpenConfigSources(
        simconnect::ConfigSources{{}, [simPort](const std::string& name) -> std::optional<std::string> {
                                    if (name == "SimConnect_Port_IPv4") return std::to_string(simPort);
                                    return std::nullopt;
                                  }});
    const HRESULT opened = SimConnect_Open(&hSimConnect, "Zelnora Ethernet Radios", nullptr, 0, nullptr, 0);
    if (opened != S_OK || !hSimConnect) return ::testing::AssertionFailure() << "SimConnect_Open " << opened;
    // The module's add-on menu entry, under which devices hang their own items.
    SimConnect_MenuAddItem(hSimConnect, "Zelnora Ethernet Radios", 1, 0);
    pump_ = std::thread([this] { DispatchLoop(); });
    // As in the program, where the controller is reached only once the
    // simulation runs: the devices start knowing what the simulator can do.
    if (!test_support::WaitFor([&] { return simconnect::SimulatorProfileOf(hSimConnect).has_value(); })) {
      return ::testing::AssertionFailure() << "the simulator never answered Open";
    }

    params_.hSimConnect = hSimConnect;
    params_.iniFilePath = &iniPath;
    params_.menuEventId = 1;
    params_.log = &log;
    if (layout.empty()) return ::testing::AssertionSuccess();

    panels::ServerOptions options;
    options.port = 0;
    options.controlPort = 0;
    std::string error;
    if (!panels::ParseLayout(layout, options.layout, error)) return ::testing::AssertionFailure() << error;
    firstConnector_ = options.layout.empty() ? 0 : options.layout.front().connector;
    panelServer_ = std::make_unique<panels::PanelServer>(panelIo_, options, nullptr);
    if (!panelServer_->Listen(error)) return ::testing::AssertionFailure() << error;
    panelThread_ = std::thread([this] { panelIo_.run(); });
    panelControl_ = std::make_unique<test_support::ControlClient>(*panelServer_->ControlPort());

    module = std::make_unique<ModuleStandIn>(registry, params_);
    if (prepareModule) prepareModule(*module);
    if (!module->Connect("127.0.0.1", panelServer_->ControllerPort()))
      return ::testing::AssertionFailure() << "no controller socket";
    if (!module->WaitDiscoveries(1)) return ::testing::AssertionFailure() << "no board discovery";
    return ::testing::AssertionSuccess();
  }

  void Stop() {
    if (pump_.joinable()) {
      pumpWaiter_.Update([&] { stopPump_ = true; });
      pump_.join();
    }
    module.reset();  // the link drops its devices and stops its threads
    registry.RemoveAllDevices();
    if (hSimConnect) SimConnect_Close(hSimConnect);
    hSimConnect = nullptr;
    if (panelServer_) {
      asio::post(panelIo_, [this] { panelServer_->Shutdown(); });
      if (panelThread_.joinable()) panelThread_.join();
    }
    panelControl_.reset();
    panelServer_.reset();
    simControl_.reset();
    sim_.reset();
    simconnect::SetOpenConfigSources(std::nullopt);
  }

  // --- the module's part -------------------------------------------------

  // A device made on this thread, as discovery would make it.
  CSimConnectDevice* CreateDevice(int boardType) {
    DeviceCreateParams params = params_;
    params.boardType = boardType;
    return registry.FindOrCreateDevice(params);
  }

  void SetAvionics(bool on) {
    if (module) module->avionicsOn = on;
    registry.Event_AvionicsMasterSwitch(on);
  }
  void SetPanelLight(bool on) {
    if (module) module->panelLightOn = on;
    registry.Event_PanelLight(on);
  }

  // Hands a message built by the test to the devices, as the dispatch does.
  void Dispatch(const std::vector<unsigned char>& message) {
    // A heap block of exactly the message's size: reading past it is caught by ASan.
    std::vector<unsigned char> copy(message);
    registry.SimConnectModuleDispatchProc(reinterpret_cast<SIMCONNECT_RECV*>(copy.data()),
                                          static_cast<DWORD>(copy.size()));
  }

  // Messages the dispatch loop has passed on.
  std::size_t DataMessages(DWORD requestId) {
    return pumpWaiter_.Read([&] { return dataMessages_[requestId]; });
  }
  bool WaitDataMessages(DWORD requestId, std::size_t count) {
    return pumpWaiter_.WaitFor([&] { return dataMessages_[requestId] >= count; });
  }
  bool WaitExceptions(DWORD code, std::size_t count) {
    return pumpWaiter_.WaitFor([&] {
      std::size_t seen = 0;
      for (DWORD c : exceptions_) seen += c == code;
      return seen >= count;
    });
  }

  // True once the dispatch has seen the simulator link break.
  bool WaitLinkBroken() {
    return pumpWaiter_.WaitFor([&] { return linkBroken_; });
  }

  DWORD LastSentPacketId() const {
    DWORD id = 0;
    SimConnect_GetLastSentPacketID(hSimConnect, &id);
    return id;
  }

  // --- the panels --------------------------------------------------------

  std::string Panels(const std::string& command) { return panelControl_->Final(command); }
  std::vector<std::string> PanelsAll(const std::string& command) { return panelControl_->Command(command); }

  // Works a panel and waits until the device has handled every notification
  // it caused (clicks cause two, turns one per step).
  ::testing::AssertionResult Click(int connector, int switchNumber) {
    return Input("click " + std::to_string(connector) + " " + std::to_string(switchNumber), 2);
  }
  ::testing::AssertionResult Turn(int connector, int encoder, int steps) {
    return Input("turn " + std::to_string(connector) + " " + std::to_string(encoder) + " " + std::to_string(steps),
                 static_cast<std::size_t>(std::abs(steps)));
  }

  // Every command line the controller received since the last call, in order.
  std::vector<std::string> Sent() {
    Drain();
    std::vector<std::string> lines;
    lines.swap(drained_);
    return lines;
  }

  // Waits until every command queued so far has reached the controller (the
  // send queue keeps the controller's pauses) and keeps the lines for Sent.
  // A harmless line sent last on the same connection marks the end, so
  // everything sent before it has arrived.
  void Drain() {
    const std::string fence = "B" + std::to_string(firstConnector_) + ":DISPLAYTEST:OFF";
    module->BoardOf(firstConnector_)->SendLine(fence + "\r\n");
    const std::string waited = Panels("wait 5000 log " + fence);
    EXPECT_EQ(waited, "ok log " + fence);
    for (const std::string& line : PanelsAll("log")) {
      // "LOG <seq> <line>"
      if (line.rfind("LOG ", 0) != 0) continue;
      const std::size_t text = line.find(' ', 4);
      if (text == std::string::npos) continue;
      std::string command = line.substr(text + 1);
      if (command != fence) drained_.push_back(command);
    }
    EXPECT_EQ(Panels("log clear").rfind("ok", 0), 0u);
  }

  // True when the digits of a board read `text` (trailing blanks ignored) within 5 s.
  bool WaitDigits(int connector, const std::string& text) {
    return Panels("wait 5000 digits " + std::to_string(connector) + " \"" + text + "\"").rfind("ok", 0) == 0;
  }
  // One character per LED, LED 1 first.
  std::string Leds(int connector) {
    const std::string answer = Panels("leds " + std::to_string(connector));
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : answer;
  }

  // --- the simulator -----------------------------------------------------

  std::string Sim(const std::string& command) { return simControl_->Final(command); }
  // Every line of the answer, the final one included.
  std::vector<std::string> SimAll(const std::string& command) { return simControl_->Command(command); }
  // True once the simulator has received client event `name`.
  bool WaitSimEvent(const std::string& name) { return Sim("wait event " + name).rfind("ok ", 0) == 0; }
  // Names of the client events the simulator received, oldest first.
  std::vector<std::string> SimEvents() {
    std::vector<std::string> names;
    for (const std::string& line : simControl_->Command("events")) {
      std::istringstream words(line);
      std::string kind, sequence, client, name;
      if (words >> kind >> sequence >> client >> name && kind == "event") names.push_back(name);
    }
    return names;
  }

  // The client events the simulator received as "NAME DATA", oldest first.
  std::vector<std::string> SimEventsWithData() {
    std::vector<std::string> events;
    for (const std::string& line : simControl_->Command("events")) {
      std::istringstream words(line);
      std::string kind, sequence, client, name, data;
      if (words >> kind >> sequence >> client >> name >> data && kind == "event") events.push_back(name + " " + data);
    }
    return events;
  }

  // --- files ---------------------------------------------------------------

  std::size_t LogMark() { return ReadLogLines(logPath).size(); }
  std::vector<LogLine> LogSince(std::size_t mark) { return ReadLogLines(logPath, mark); }
  int CountLog(std::size_t mark, const std::string& message) {
    int count = 0;
    for (const LogLine& line : LogSince(mark)) count += line.message == message;
    return count;
  }
  bool IniExists() const { return std::filesystem::exists(iniPath); }
  std::string IniText() const { return test_support::ReadFile(iniPath); }

  std::string iniPath;
  std::string logPath;
  CModuleLog log;
  HANDLE hSimConnect = nullptr;
  CSimConnectDeviceManager registry;
  std::unique_ptr<ModuleStandIn> module;
  // Called with the module before it connects to the controller.
  std::function<void(ModuleStandIn&)> prepareModule;

 private:
  ::testing::AssertionResult Input(const std::string& command, std::size_t notifications) {
    const std::size_t before = module->Inputs();
    const std::string answer = Panels(command);
    if (answer.rfind("ok sent", 0) != 0) return ::testing::AssertionFailure() << command << ": " << answer;
    if (!module->WaitInputs(before + notifications)) return ::testing::AssertionFailure() << command << ": not handled";
    return ::testing::AssertionSuccess();
  }

  // The module's dispatch loop: every message to every device, every 10 ms.
  void DispatchLoop() {
    for (;;) {
      if (SimConnect_CallDispatch(hSimConnect, &Cockpit::Forward, this) == SIMCONNECT_E_LINK_BROKEN) {
        pumpWaiter_.Update([&] { linkBroken_ = true; });
      }
      if (pumpWaiter_.WaitFor([&] { return stopPump_; }, 10ms)) return;
    }
  }
  static void Forward(SIMCONNECT_RECV* data, DWORD size, void* context) {
    auto* self = static_cast<Cockpit*>(context);
    self->registry.SimConnectModuleDispatchProc(data, size);
    self->pumpWaiter_.Update([&] {
      if (data->dwID == SIMCONNECT_RECV_ID_EXCEPTION) {
        self->exceptions_.push_back(reinterpret_cast<SIMCONNECT_RECV_EXCEPTION*>(data)->dwException);
      } else if (data->dwID == SIMCONNECT_RECV_ID_SIMOBJECT_DATA) {
        ++self->dataMessages_[reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA*>(data)->dwRequestID];
      }
    });
  }

  test_support::TempDir dir_;
  DeviceCreateParams params_;
  int firstConnector_ = 0;
  std::vector<std::string> drained_;  // lines Drain saw that Sent has not returned yet

  std::unique_ptr<zelsim::testing::RunningSimulator> sim_;
  std::unique_ptr<test_support::ControlClient> simControl_;
  std::thread pump_;
  ConditionWaiter pumpWaiter_;
  bool stopPump_ = false;
  bool linkBroken_ = false;
  std::vector<DWORD> exceptions_;
  std::map<DWORD, std::size_t> dataMessages_;

  asio::io_context panelIo_;
  std::unique_ptr<panels::PanelServer> panelServer_;
  std::thread panelThread_;
  std::unique_ptr<test_support::ControlClient> panelControl_;
};

}  // namespace device_tests

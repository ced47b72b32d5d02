// The device base and the registry, without a simulator or controller.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "devices/SimConnectDeviceManager.h"
#include "log/ModuleLog.h"
#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

namespace {

// A single-radio-like device (roles read from the settings file) that records
// what the base asks of it.
// Fixed simulator states for a board added by hand.
PanelStatesReader States(bool avionics, bool panelLight) {
  // The lambda captures both flags by value, so every time the device reads the states for a board
  // added in these tests it gets the same pair.
  return [=] { return SimulatorPanelStates{avionics, panelLight}; };
}

// Gives the base board types 0x5005 and 0x5006, so the registry serves either type with one live
// ProbeDevice. Its overrides only record calls and run requests, so no board or simulator is
// needed.
class ProbeDevice : public CSimConnectDevice {
 public:
  explicit ProbeDevice(const DeviceCreateParams* params) : CSimConnectDevice(std::vector<int>{0x5005, 0x5006}, params) {
    radioType = RADIO_SINGLE_DEVICE;
  }
  void SimConnectModuleDispatchProc(SIMCONNECT_RECV*, DWORD) override {}
  void ProcessSwitch(int, int, int) override {}
  // Asks for the simulator request `requests[encoder]`, as an input would.
  void ProcessEncoder(int, int encoder, int) override {
    // The guard holds the device for the input. The request handed to CallSimulator is made only
    // after the lock is let go, so a stalled request leaves the device free, as the last test
    // shows.
    DeviceCall guard(this);
    // requests.at throws std::out_of_range for an encoder with no entry, so a test must set every
    // encoder it turns.
    CallSimulator(requests.at(encoder));
  }
  void ApplyAvionicsState(BoardEntry& entry) override {
    // Records the connector, so tests can check which board received a state and in what order.
    calls.push_back("avionics " + std::to_string(entry.connector));
  }
  void ApplyPanelLight(BoardEntry& entry) override { calls.push_back("panel " + std::to_string(entry.connector)); }

  using CSimConnectDevice::HexStringToInt;
  using CSimConnectDevice::ReadLastStandby;
  using CSimConnectDevice::ReadTaggedData;
  using CSimConnectDevice::WriteBoardSetting;
  using CSimConnectDevice::WriteDisplay;
  const std::map<int, BoardEntry>& Boards() const { return boards; }
  const std::list<int>& Unconfigured() const { return unconfiguredConnectors; }
  std::vector<std::string> calls;
  std::map<int, std::function<void()>> requests;  // set before the device is shared
};

// Counts how often the registry asked it for a device.
class CountingFactory : public ISimConnectDeviceFactory {
 public:
  explicit CountingFactory(int* asked) : asked_(asked) {}
  CSimConnectDevice* CreateDevice(const DeviceCreateParams* params) override {
    ++*asked_;
    return SimConnectDeviceFactory<ProbeDevice>().CreateDevice(params);
  }

 private:
  int* asked_;
};

class DeviceBaseTest : public ::testing::Test {
 protected:
  // The log is enabled before any device is made, so the lines AddBoard writes reach x.log. params
  // holds pointers to this fixture's members, so devices made from it must not outlive the
  // fixture.
  DeviceBaseTest() {
    log.SetPath(dir.File("x.log"));
    log.Enable();
    params.iniFilePath = &ini;
    params.log = &log;
  }
  std::string Log() const { return test_support::ReadTextFile(dir.File("x.log")); }

  test_support::TempDir dir;
  // Built from dir, which is declared and so constructed before it.
  std::string ini = dir.File("settings.ini");
  CModuleLog log;
  DeviceCreateParams params;
};

TEST_F(DeviceBaseTest, RegistryReusesTheDeviceOfAClassAndRejectsUnknownTypes) {
  int asked = 0;
  std::vector<std::unique_ptr<ISimConnectDeviceFactory>> factories;
  factories.push_back(std::make_unique<CountingFactory>(&asked));
  CSimConnectDeviceManager manager(std::move(factories));
  // An empty manager removes nothing and returns 0.
  EXPECT_EQ(manager.RemoveAllDevices(), 0);

  params.boardType = 0x5005;
  CSimConnectDevice* first = manager.FindOrCreateDevice(params);
  ASSERT_NE(first, nullptr);
  params.boardType = 0x5006;
  EXPECT_EQ(manager.FindOrCreateDevice(params), first);
  EXPECT_EQ(asked, 1);  // the second board found the live device without a factory
  params.boardType = 0x5008;
  // No factory serves 0x5008, so nothing is created and the count below stays 1.
  EXPECT_EQ(manager.FindOrCreateDevice(params), nullptr);
  EXPECT_EQ(manager.GetDeviceCount(), 1);
  EXPECT_EQ(manager.RemoveAllDevices(), 1);
  EXPECT_EQ(manager.GetDeviceCount(), 0);
}

TEST_F(DeviceBaseTest, RadioFactoriesServeTheirBoardTypes) {
  CSimConnectDeviceManager manager;
  for (int type : {0x5001, 0x5002, 0x5003, 0x5004, 0x5005, 0x5006, 0x5007}) {
    params.boardType = type;
    // Types that share a device class get back the one device made for the first of them, which is
    // why seven types give three devices.
    EXPECT_NE(manager.FindOrCreateDevice(params), nullptr) << std::hex << type;
  }
  EXPECT_EQ(manager.GetDeviceCount(), 3);  // single radio, transponder, multi-COM
}

TEST_F(DeviceBaseTest, UnconfiguredBoardsAreKeptButSkipped) {
  ProbeDevice device(&params);
  // A null board is stored under connector -1 and logged as board 0000, as the log checks below
  // expect.
  device.AddBoard(nullptr, States(true, true));
  ASSERT_EQ(device.Boards().count(-1), 1u);
  EXPECT_EQ(device.Boards().at(-1).radioType, RADIO_NOT_CONFIGURED);
  EXPECT_EQ(device.Boards().at(-1).settingKey, -1);
  EXPECT_EQ(device.Unconfigured(), std::list<int>{-1});
  EXPECT_TRUE(device.calls.empty());
  // Neither state event reaches ApplyAvionicsState or ApplyPanelLight for an unconfigured board.
  device.Event_AvionicsMasterSwitch(false);
  device.Event_PanelLight(true);
  EXPECT_TRUE(device.calls.empty());
  std::string log = Log();
  EXPECT_NE(log.find("AddBoard started for board 0000.\n"), std::string::npos);
  EXPECT_NE(log.find("Radio not configured.\n"), std::string::npos);
}

TEST_F(DeviceBaseTest, StoredRoleConfiguresTheBoardAndAddingAgainReplacesIt) {
  ProbeDevice device(&params);
  // The role is stored under the entry's setting key, -1, before the board is added. The log check
  // below expects it to be reported as type 4.
  device.WriteBoardSetting(-1, RADIO_NAV1);  // key of a board-less entry
  device.AddBoard(nullptr, States(true, false));
  // Adding the same connector again replaces its entry instead of adding a second one.
  device.AddBoard(nullptr, States(true, false));
  EXPECT_EQ(device.Boards().size(), 1u);
  EXPECT_EQ(device.Boards().at(-1).radioType, RADIO_NAV1);
  EXPECT_TRUE(device.Unconfigured().empty());
  device.Event_AvionicsMasterSwitch(true);
  // Each AddBoard applied the panel light once, and only the switch event applied the avionics
  // state.
  EXPECT_EQ(device.calls, (std::vector<std::string>{"panel -1", "panel -1", "avionics -1"}));
  EXPECT_NE(Log().find("Radio configured as type: 4\n"), std::string::npos);
}

TEST_F(DeviceBaseTest, WriteDisplayWithAvionicsOffLogsOnlyThat) {
  ProbeDevice device(&params);
  // The device starts with the avionics off, so the write stops before the board pointer is
  // checked.
  device.WriteDisplay(nullptr, 1, "118.00", 6, AlignLeft, ' ');
  EXPECT_NE(Log().find("Avionics switch is OFF, no data written\n"), std::string::npos);
  EXPECT_EQ(Log().find("No pointer to the board"), std::string::npos);
  device.Event_AvionicsMasterSwitch(true);
  // With the avionics on, the null board is now reached and logged.
  device.WriteDisplay(nullptr, 1, "118.00", 6, AlignLeft, ' ');
  EXPECT_NE(Log().find("No pointer to the board, unable to write\n"), std::string::npos);
}

TEST_F(DeviceBaseTest, LastStandbyReadsNumbersWithDefaults) {
  // Key 3 holds text that is not a number, key 4 is empty and key 5 is missing.
  std::ofstream(ini) << "[LastStandby]\n2=350.5\n3=abc\n4=\n";
  EXPECT_FLOAT_EQ(ProbeDevice::ReadLastStandby("2", ini, 100.0f), 350.5f);
  EXPECT_FLOAT_EQ(ProbeDevice::ReadLastStandby("3", ini, 100.0f), 0.0f);    // letters parse as 0
  EXPECT_FLOAT_EQ(ProbeDevice::ReadLastStandby("4", ini, 100.0f), 100.0f);  // empty: the default
  EXPECT_FLOAT_EQ(ProbeDevice::ReadLastStandby("5", ini, 275.25f), 275.25f);
}

TEST_F(DeviceBaseTest, RemovedBoardIsForgottenWithItsPendingConfiguration) {
  ProbeDevice device(&params);
  device.AddBoard(nullptr, States(true, true));
  // The board-less entry's connector, -1, counts as served.
  ASSERT_TRUE(device.ServesConnector(-1));
  // Removal also drops the connector from the list still waiting for a role.
  device.RemoveBoard(-1);
  EXPECT_FALSE(device.ServesConnector(-1));
  EXPECT_TRUE(device.Boards().empty());
  EXPECT_TRUE(device.Unconfigured().empty());
  // Removing a connector the device never had must simply return.
  device.RemoveBoard(3);  // one it never had
}

TEST(DeviceHelpers, HexStringToIntReadsLeadingHexDigits) {
  // Parsing stops at the first character that is not a hex digit ("12G4" gives 0x12) and skips a
  // 0x or 0X prefix. A sign or a leading space gives 0. "FFFFFFFF" wraps to -1 as an int, and with
  // more than eight digits only the last eight remain ("123456789" gives 0x23456789).
  const std::pair<const char*, int> cases[] = {
      {"1200", 0x1200}, {"0x1f", 0x1F},   {"0X03505000", 0x03505000},
      {"abc", 0xABC},   {"12G4", 0x12},   {"", 0},
      {"0x", 0},        {"-12", 0},       {" 12", 0},
      {"7777", 0x7777}, {"FFFFFFFF", -1}, {"123456789", 0x23456789},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ProbeDevice::HexStringToInt(text), value) << text;
}

// Tagged data is read only as far as the message reaches, whatever its
// define count claims.
TEST(DeviceHelpers, TaggedDataStaysInsideTheMessage) {
  // Tagged items start at this offset, each 8 bytes: a 4-byte datum id followed by a 4-byte float.
  constexpr std::size_t kHeader = offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData);
  // Room for two whole items plus 5 bytes, which is too few for a third.
  std::vector<unsigned char> bytes(kHeader + 2 * 8 + 5, 0);
  auto* data = reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA*>(bytes.data());
  data->dwID = SIMCONNECT_RECV_ID_SIMOBJECT_DATA;
  // The claimed count far exceeds what fits, so only the two whole items may be read.
  data->dwDefineCount = 1000;
  const DWORD ids[] = {401, 402};
  const float values[] = {118000.0f, 121500.0f};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(bytes.data() + kHeader + i * 8, &ids[i], 4);
    std::memcpy(bytes.data() + kHeader + i * 8 + 4, &values[i], 4);
  }
  auto* message = reinterpret_cast<SIMCONNECT_RECV*>(bytes.data());
  const auto items = ProbeDevice::ReadTaggedData(message, static_cast<DWORD>(bytes.size()));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].datumId, 402u);
  EXPECT_FLOAT_EQ(items[1].AsFloat(), 121500.0f);

  // With a smaller claim, the count limits the read even though two items fit.
  data->dwDefineCount = 1;
  EXPECT_EQ(ProbeDevice::ReadTaggedData(message, static_cast<DWORD>(bytes.size())).size(), 1u);
  // A size shorter than the header yields no items at all.
  EXPECT_TRUE(ProbeDevice::ReadTaggedData(message, static_cast<DWORD>(kHeader - 1)).empty());
  EXPECT_TRUE(ProbeDevice::ReadTaggedData(nullptr, 0).empty());
}

// Requests to the simulator are made after the device's lock is let go: a
// send that stalls leaves the device to the other threads, whose requests go
// out after it, in order, each once; and the device is idle only when they
// are made.
TEST_F(DeviceBaseTest, SimulatorRequestsWaitForTheDevicesLockToBeLetGo) {
  ProbeDevice device(&params);
  std::promise<void> entered;
  std::promise<void> release;
  // Shared, so the request lambda can wait on the release while the test keeps the promise that
  // fires it.
  std::shared_future<void> released = release.get_future().share();
  std::mutex madeLock;
  std::vector<int> made;
  auto record = [&](int request) {
    std::lock_guard<std::mutex> guard(madeLock);
    made.push_back(request);
  };
  device.requests[1] = [&] {
    entered.set_value();
    released.wait();  // a send the simulator does not take
    record(1);
  };
  device.requests[2] = [&] { record(2); };

  // This thread's request hangs inside the simulator call until release is set.
  std::thread stalled([&] { device.ProcessEncoder(1, 1, 'W'); });
  // Waits until request 1 is really in progress before the main thread goes on.
  entered.get_future().wait();
  // The lock is free: these return while the first request still hangs.
  device.ProcessEncoder(1, 2, 'W');
  // Adding a board also completes while request 1 hangs. It is the board-less entry, -1, so
  // connector 1 is not served.
  device.AddBoard(nullptr, States(true, false));
  EXPECT_FALSE(device.ServesConnector(1));
  int madeWhenIdle = -1;
  // Runs on its own thread because WaitUntilIdle blocks until both requests are made.
  std::thread idle([&] {
    device.WaitUntilIdle();
    std::lock_guard<std::mutex> guard(madeLock);
    madeWhenIdle = static_cast<int>(made.size());
  });
  {
    std::lock_guard<std::mutex> guard(madeLock);
    // Request 2 is queued behind the stalled one, so nothing has been recorded yet.
    EXPECT_TRUE(made.empty());
  }
  release.set_value();
  stalled.join();
  idle.join();
  EXPECT_EQ(made, (std::vector<int>{1, 2}));
  // 2 means the idle wait returned only after both requests were made.
  EXPECT_EQ(madeWhenIdle, 2);
}

}  // namespace

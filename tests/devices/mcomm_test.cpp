// The multi-COM panel device in a whole cockpit on loopback: real panels on the
// stand-in controller, real simulator data and events from the stand-in
// simulator, the device between them as the module drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "devices/Device_QVK_737NG_MCOMM.h"
#include "devices/cockpit_rig.h"
#include "platform/profile.h"
#include "test_support/process.h"

namespace device_tests {
namespace {

using Commands = std::vector<std::string>;

const std::string kBlank6(6, ' ');
// The lines without writes that repeat what their window or LED shows
// already: the send queue lets a repeated value take the place of the same
// value still waiting, so whether such a write reaches the wire twice depends
// on timing, while what the panel shows does not.
Commands WithoutRepeats(const Commands& lines) {
  Commands kept;
  std::map<std::string, std::string> shown;  // "B1:7SEGMENT:7" → its last line
  for (const std::string& line : lines) {
    const std::size_t kind = line.find(':');
    const std::size_t element = line.find(':', kind + 1);
    const std::size_t value = line.find(':', element + 1);
    const std::string what = line.substr(kind + 1, element - kind - 1);
    if ((what == "LED" || what == "7SEGMENT") && value != std::string::npos) {
      std::string& last = shown[line.substr(0, value)];
      if (last == line) continue;
      last = line;
    } else {
      shown.clear();  // a clear or display test: anything may change
    }
    kept.push_back(line);
  }
  return kept;
}

constexpr const char kNoEvent[] = "eventID is none, not sending event\n";
constexpr const char kNoTable[] = "No events for this device to send.\n";

int StoredChannel(const Cockpit& rig, int settingKey) {
  return platform::GetPrivateProfileInt("Board", std::to_string(settingKey), -1, rig.iniPath);
}

TEST(MultiComText, FrequencyTextAndIndicators) {
  const std::pair<float, const char*> texts[] = {
      {0.0f, ""}, {-0.0f, ""}, {118025.0f, "118.025"}, {121500.0f, "121.500"}, {136975.0f, "136.975"}, {1.0f, "0.001"},
  };
  for (const auto& [kHz, text] : texts) EXPECT_EQ(CDevice_QVK_737NG_MCOMM::FrequencyText(kHz), text) << kHz;
  // Absurd values stay within the text's room.
  EXPECT_LE(CDevice_QVK_737NG_MCOMM::FrequencyText(3.0e38f).size(), 15u);

  const std::pair<int, int> leds[] = {{3, 9},  {4, 10}, {5, 11}, {6, 12}, {7, 13},
                                      {8, 14}, {2, 9},  {9, 9},  {0, 9},  {-1, 9}};
  for (const auto& [channel, led] : leds) EXPECT_EQ(CDevice_QVK_737NG_MCOMM::IndicatorLedForChannel(channel), led);
}

class MultiCom : public ::testing::Test {
 protected:
  // The panel in connector 1 once the simulator's first COM data is shown.
  void StartOnCom1(const std::string& ini = "") {
    ASSERT_TRUE(rig.Start("1=5002", ini));
    ASSERT_TRUE(rig.WaitDigits(1, "118.000118.025"));
    rig.Sent();
  }

  CDevice_QVK_737NG_MCOMM* Device(int connector = 1) {
    return dynamic_cast<CDevice_QVK_737NG_MCOMM*>(rig.module->DeviceOf(connector));
  }

  Cockpit rig;
};

TEST_F(MultiCom, NewPanelStartsOnCom1AndLeavesTheSettingsAlone) {
  ASSERT_TRUE(rig.Start("1=5002"));
  ASSERT_NE(Device(), nullptr);
  EXPECT_TRUE(rig.WaitDigits(1, "118.000118.025"));
  EXPECT_EQ(rig.Leds(1), "00000000100000");
  EXPECT_FALSE(rig.IniExists());
  EXPECT_EQ(rig.Panels("malformed"), "ok 0");
}

TEST_F(MultiCom, SelectorsMoveTheIndicatorStoreTheChannelAndChooseTheRadio) {
  StartOnCom1();

  ASSERT_TRUE(rig.Click(1, 4));
  EXPECT_EQ(rig.Sent(), (Commands{"B1:LED:9:OFF", "B1:LED:10:ON", "B1:7SEGMENT:1:124.850", "B1:7SEGMENT:7:121.500"}));
  EXPECT_EQ(StoredChannel(rig, 120482), 4);
  EXPECT_NE(rig.IniText().find("120482=4"), std::string::npos);
  EXPECT_EQ(rig.Leds(1), "00000000010000");

  ASSERT_TRUE(rig.Click(1, 5));
  EXPECT_EQ(rig.Sent(),
            (Commands{"B1:LED:10:OFF", "B1:LED:11:ON", "B1:7SEGMENT:1:" + kBlank6, "B1:7SEGMENT:7:" + kBlank6}));
  EXPECT_EQ(StoredChannel(rig, 120482), 5);
  EXPECT_TRUE(rig.WaitDigits(1, ""));

  // Channel 5 has no radio: the transfer switch and both encoders send nothing.
  const std::size_t mark = rig.LogMark();
  ASSERT_TRUE(rig.Click(1, 1));
  for (int encoder : {1, 2}) {
    ASSERT_TRUE(rig.Turn(1, encoder, 1));
    ASSERT_TRUE(rig.Turn(1, encoder, -1));
  }
  EXPECT_EQ(rig.CountLog(mark, kNoEvent), 5);
  EXPECT_EQ(rig.Sent(), Commands{});

  // Selecting the channel already selected lights it again and rewrites the
  // displays, without touching the file.
  ASSERT_TRUE(rig.Click(1, 3));
  EXPECT_EQ(rig.Sent(), (Commands{"B1:LED:11:OFF", "B1:LED:9:ON", "B1:7SEGMENT:1:118.000", "B1:7SEGMENT:7:118.025"}));
  // Changed behind the device's back.
  ASSERT_TRUE(platform::WritePrivateProfileString("Board", "120482", "7", rig.iniPath));
  ASSERT_TRUE(rig.Click(1, 3));
  EXPECT_EQ(rig.Sent(), (Commands{"B1:LED:9:ON", "B1:7SEGMENT:1:118.000", "B1:7SEGMENT:7:118.025"}));
  EXPECT_EQ(StoredChannel(rig, 120482), 7);

  // The first event the simulator got is the one sent after returning to COM1.
  ASSERT_TRUE(rig.Click(1, 1));
  EXPECT_TRUE(rig.WaitSimEvent("COM_STBY_RADIO_SWAP"));
  EXPECT_EQ(rig.SimEvents(), (Commands{"COM_STBY_RADIO_SWAP"}));
  EXPECT_TRUE(rig.WaitDigits(1, "118.025118.000"));
}

TEST_F(MultiCom, InputsSendTheSelectedRadiosEvents) {
  StartOnCom1();
  struct Step {
    int channel;
    const char* input;  // "S<n>" click, "E<n><W|C>" one encoder step
    const char* event;  // nullptr: none
  };
  const Step steps[] = {
      {3, "E2W", "COM_RADIO_WHOLE_INC"},  {3, "E2C", "COM_RADIO_WHOLE_DEC"},  {3, "E1W", "COM_RADIO_FRACT_INC"},
      {3, "E1C", "COM_RADIO_FRACT_DEC"},  {3, "S1", "COM_STBY_RADIO_SWAP"},   {3, "S2", nullptr},
      {4, "E2W", "COM2_RADIO_WHOLE_INC"}, {4, "E2C", "COM2_RADIO_WHOLE_DEC"}, {4, "E1W", "COM2_RADIO_FRACT_INC"},
      {4, "E1C", "COM2_RADIO_FRACT_DEC"}, {4, "S1", "COM2_RADIO_SWAP"},       {4, "S2", nullptr},
  };
  Commands expected;
  int channel = 3;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.channel) + " " + step.input);
    if (step.channel != channel) {
      channel = step.channel;
      ASSERT_TRUE(rig.Click(1, channel));
    }
    const std::size_t mark = rig.LogMark();
    if (step.input[0] == 'S') {
      ASSERT_TRUE(rig.Click(1, step.input[1] - '0'));
    } else {
      ASSERT_TRUE(rig.Turn(1, step.input[1] - '0', step.input[2] == 'W' ? 1 : -1));
    }
    if (step.event) {
      expected.push_back(step.event);
      EXPECT_TRUE(rig.WaitSimEvent(step.event));
    } else {
      EXPECT_EQ(rig.CountLog(mark, kNoEvent), 1);
    }
  }
  EXPECT_EQ(rig.SimEvents(), expected);
}

TEST_F(MultiCom, EncoderTwoWithWRaisesTheStandbyByOneMegahertz) {
  StartOnCom1();
  const std::size_t mark = rig.LogMark();
  ASSERT_TRUE(rig.Turn(1, 2, 1));
  EXPECT_EQ(rig.CountLog(mark, "Converted Encoder 2 / W into 111\n"), 1);
  EXPECT_TRUE(rig.WaitDigits(1, "118.000119.025"));

  // Any direction character but 'W' turns down.
  Device()->ProcessEncoder(1, 2, 'x');
  EXPECT_EQ(rig.CountLog(mark, "Converted Encoder 2 / x into 110\n"), 1);
  EXPECT_TRUE(rig.WaitDigits(1, "118.000118.025"));
  EXPECT_EQ(rig.SimEvents(), (Commands{"COM_RADIO_WHOLE_INC", "COM_RADIO_WHOLE_DEC"}));
}

TEST_F(MultiCom, TwoPanelsEachFollowOnlyTheirOwnRadio) {
  const std::string ini = "[Board]\n120482=3\n220482=4\n";
  ASSERT_TRUE(rig.Start("1=5002,2=5002", ini));
  ASSERT_TRUE(rig.WaitDigits(1, "118.000118.025"));
  ASSERT_TRUE(rig.WaitDigits(2, "124.850121.500"));
  EXPECT_EQ(rig.module->DeviceOf(1), rig.module->DeviceOf(2));  // one device serves both
  EXPECT_EQ(rig.Leds(1), "00000000100000");
  EXPECT_EQ(rig.Leds(2), "00000000010000");
  rig.Sent();

  ASSERT_EQ(rig.Sim("set COM STANDBY FREQUENCY:1 121.5 MHz"), "ok 121.5");
  ASSERT_TRUE(rig.WaitDigits(1, "118.000121.500"));
  ASSERT_EQ(rig.Sim("set COM STANDBY FREQUENCY:2 118.3 MHz"), "ok 118.3");
  ASSERT_TRUE(rig.WaitDigits(2, "124.850118.300"));
  EXPECT_EQ(rig.Sent(), (Commands{"B1:7SEGMENT:7:121.500", "B2:7SEGMENT:7:118.300"}));
  EXPECT_EQ(rig.IniText(), ini);
}

// The avionics come on while discovery hands a panel over: the one the
// device is made for, or the second one of a device that serves the first
// already. Either way every panel comes on with them, and stays on.
TEST_F(MultiCom, AvionicsSwitchedOnDuringDiscoveryReachEveryPanel) {
  const std::pair<const char*, int> cases[] = {{"1=5002", 1}, {"1=5002,2=5002", 2}};
  for (const auto& [layout, changedAtSeed] : cases) {
    SCOPED_TRACE(layout);
    Cockpit cockpit;
    cockpit.prepareModule = [&cockpit, changedAt = changedAtSeed](ModuleStandIn& module) {
      module.avionicsOn = false;
      module.afterSeed = [&cockpit, &module, changedAt](int n) {
        if (n != changedAt) return;
        module.avionicsOn = true;  // stored first, then broadcast, as the dispatch does
        cockpit.registry.Event_AvionicsMasterSwitch(true);
      };
    };
    ASSERT_TRUE(cockpit.Start(layout));
    for (int connector = 1; connector <= changedAtSeed; ++connector) {
      EXPECT_TRUE(cockpit.WaitDigits(connector, "118.000118.025")) << connector;
      // The indicator is written after the windows.
      EXPECT_EQ(cockpit.Panels("wait 5000 led " + std::to_string(connector) + " 9 on"), "ok led on");
      EXPECT_EQ(cockpit.Leds(connector), "00000000100000");
    }
  }
}

TEST_F(MultiCom, StoredChannelWithoutASelectorStartsOnCom1) {
  // A hand edit or a damaged file must not leave the panel without a way out.
  for (const char* stored : {"9", "2", "-1", "0"}) {
    SCOPED_TRACE(stored);
    Cockpit cockpit;
    ASSERT_TRUE(cockpit.Start("1=5002", std::string("[Board]\n120482=") + stored + "\n"));
    EXPECT_TRUE(cockpit.WaitDigits(1, "118.000118.025"));
    EXPECT_EQ(cockpit.Leds(1), "00000000100000");
    ASSERT_TRUE(cockpit.Click(1, 1));
    EXPECT_TRUE(cockpit.WaitSimEvent("COM_STBY_RADIO_SWAP"));
    // Untouched until a selector is pressed, which works as well.
    EXPECT_EQ(StoredChannel(cockpit, 120482), std::stoi(stored));
    ASSERT_TRUE(cockpit.Click(1, 4));
    EXPECT_TRUE(cockpit.WaitDigits(1, "124.850121.500"));
    EXPECT_EQ(StoredChannel(cockpit, 120482), 4);
  }
}

TEST_F(MultiCom, ReleasesAndUnservedConnectorsDoNothing) {
  StartOnCom1();
  CDevice_QVK_737NG_MCOMM* device = Device();
  std::size_t mark = rig.LogMark();
  device->ProcessSwitch(1, 4, 0);
  std::vector<LogLine> lines = rig.LogSince(mark);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "CDevice_QVK_737NG_MCOMM::ProcessSwitch");
  EXPECT_EQ(lines[0].message, "Processing switch\n");

  mark = rig.LogMark();
  device->ProcessSwitch(7, 4, 1);
  lines = rig.LogSince(mark);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].message, "ProcessInput (-1) - Processing switch 04 (Down)\n");
  EXPECT_EQ(lines[2].message, kNoTable);

  // The unserved connector was not taken in: avionics broadcasts still reach only connector 1.
  rig.SetAvionics(false);
  EXPECT_EQ(rig.Sent(), (Commands{"B1:CLEAR"}));
  EXPECT_FALSE(rig.IniExists());
}

TEST_F(MultiCom, AvionicsOffKeepsThePanelDarkButStoresTheSelection) {
  StartOnCom1();
  rig.SetAvionics(false);
  EXPECT_EQ(rig.Sent(), (Commands{"B1:CLEAR"}));

  ASSERT_TRUE(rig.Click(1, 4));
  EXPECT_EQ(rig.Sent(), Commands{});
  EXPECT_EQ(StoredChannel(rig, 120482), 4);

  // Data arriving meanwhile is refused by the display writer.
  const std::size_t mark = rig.LogMark();
  const std::size_t before = rig.DataMessages(CDevice_QVK_737NG_MCOMM::REQUEST_RADIO_COM);
  ASSERT_EQ(rig.Sim("set COM STANDBY FREQUENCY:2 122 MHz"), "ok 122");
  ASSERT_TRUE(rig.WaitDataMessages(CDevice_QVK_737NG_MCOMM::REQUEST_RADIO_COM, before + 1));
  EXPECT_EQ(rig.CountLog(mark, "Avionics switch is OFF, no data written\n"), 1);
  rig.SetPanelLight(true);
  EXPECT_EQ(rig.Sent(), Commands{});

  rig.SetAvionics(true);
  Commands restored = {"B1:7SEGMENT:1:124.850", "B1:7SEGMENT:7:122.000", "B1:LED:10:ON", "B1:7SEGMENT:1:124.850",
                       "B1:7SEGMENT:7:122.000"};
  for (int led = 1; led <= 8; ++led) restored.push_back("B1:LED:" + std::to_string(led) + ":ON");
  // Both windows are written twice with the same values.
  EXPECT_EQ(WithoutRepeats(rig.Sent()), WithoutRepeats(restored));
  EXPECT_EQ(rig.Leds(1), "11111111010000");
  EXPECT_TRUE(rig.WaitDigits(1, "124.850122.000"));

  rig.SetPanelLight(false);
  // The LED commands still travel to the stand-in controller.
  EXPECT_TRUE(test_support::WaitFor([&] { return rig.Leds(1) == "00000000010000"; }, std::chrono::seconds(5)))
      << rig.Leds(1);
}

// Builds a tagged object-data message: the fixed part, then `items` of datum id
// and FLOAT32, then `tail` bytes of whatever follows.
std::vector<unsigned char> ObjectData(DWORD requestId, DWORD defineCount,
                                      const std::vector<std::pair<DWORD, float>>& items,
                                      const std::vector<unsigned char>& tail = {}) {
  SIMCONNECT_RECV_SIMOBJECT_DATA head{};
  head.dwVersion = 4;
  head.dwID = SIMCONNECT_RECV_ID_SIMOBJECT_DATA;
  head.dwRequestID = requestId;
  head.dwDefineID = 401;
  head.dwFlags = 3;
  head.dwDefineCount = defineCount;
  std::vector<unsigned char> bytes(offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData));
  for (const auto& [datum, value] : items) {
    unsigned char item[8];
    std::memcpy(item, &datum, 4);
    std::memcpy(item + 4, &value, 4);
    bytes.insert(bytes.end(), item, item + 8);
  }
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  head.dwSize = static_cast<DWORD>(bytes.size());
  std::memcpy(bytes.data(), &head, offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData));
  return bytes;
}

std::vector<unsigned char> Exception(DWORD code, DWORD sendId, DWORD index) {
  SIMCONNECT_RECV_EXCEPTION message{
      sizeof(SIMCONNECT_RECV_EXCEPTION), 4, SIMCONNECT_RECV_ID_EXCEPTION, code, sendId, index};
  std::vector<unsigned char> bytes(sizeof message);
  std::memcpy(bytes.data(), &message, sizeof message);
  return bytes;
}

TEST_F(MultiCom, DispatchReadsOnlyWholeItemsWithinTheMessage) {
  StartOnCom1();
  const std::size_t mark = rig.LogMark();
  const unsigned char datum999[] = {0xE7, 0x03, 0x00, 0x00};  // an item cut after its datum id

  // Not this device's request, too short to read, or cut: nothing shown.
  rig.Dispatch(ObjectData(402, 1, {{402, 130000.0f}}));
  std::vector<unsigned char> cut = ObjectData(401, 1, {{402, 130000.0f}});
  cut.resize(cut.size() - 1);
  rig.Dispatch(cut);
  std::vector<unsigned char> header = ObjectData(401, 1, {});
  header.resize(header.size() - 4);
  rig.Dispatch(header);
  rig.Dispatch(Exception(3, 1, 1) /* whole */);
  std::vector<unsigned char> shortException = Exception(3, 1, 1);
  shortException.resize(20);
  rig.Dispatch(shortException);
  rig.Dispatch(std::vector<unsigned char>(8, 0));
  EXPECT_EQ(rig.Sent(), Commands{});

  // The define count claims five items; two whole ones and a cut one are there.
  rig.Dispatch(ObjectData(401, 5, {{777, 1.0f}, {402, 121500.0f}}, {datum999, datum999 + 4}));
  EXPECT_EQ(rig.Sent(), (Commands{"B1:7SEGMENT:7:121.500"}));
  EXPECT_EQ(rig.CountLog(mark, "Unknown datum ID: 777\n"), 1);
  EXPECT_EQ(rig.CountLog(mark, "Unknown datum ID: 999\n"), 0);

  // A value of 0 blanks its display.
  rig.Dispatch(ObjectData(401, 1, {{401, 0.0f}}));
  EXPECT_EQ(rig.Sent(), (Commands{"B1:7SEGMENT:1:" + kBlank6}));
}

TEST_F(MultiCom, ExceptionsNameTheFailingCallButNotRepeatedMappings) {
  ASSERT_TRUE(rig.Start(""));
  ASSERT_NE(rig.CreateDevice(0x5002), nullptr);
  ASSERT_TRUE(rig.WaitDataMessages(CDevice_QVK_737NG_MCOMM::REQUEST_RADIO_COM, 1));

  // A controller reload: a new device maps the ten events again on the same link.
  const std::size_t mark = rig.LogMark();
  EXPECT_EQ(rig.registry.RemoveAllDevices(), 1);
  ASSERT_NE(rig.CreateDevice(0x5002), nullptr);
  const DWORD last = rig.LastSentPacketId();  // the device's last mapping, made on this thread
  ASSERT_TRUE(rig.WaitExceptions(SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE, 10));
  EXPECT_TRUE(rig.WaitDataMessages(CDevice_QVK_737NG_MCOMM::REQUEST_RADIO_COM, 2));  // the new request answers
  EXPECT_EQ(rig.CountLog(mark, "SIM Connect Exception received\n"), 0);

  // Packets in the order the device sends them: four datums, the request, five
  // COM1 mappings, five COM2 mappings.
  const std::pair<DWORD, std::string> records[] = {
      {last - 14, "SimConnect_AddToDataDefinition - DATA_RADIO_COM_A_1_FREQ"},
      {last - 11, "SimConnect_AddToDataDefinition - DATA_RADIO_COM_S_2_FREQ"},
      {last - 10, "Send record not found - might be too old"},
      {last - 9, "SimConnect_MapClientEventToSimEvent - EVENT_KEY_COM_1_FRACT_DEC"},
      {last - 5, "SimConnect_MapClientEventToSimEvent - EVENT_KEY_COM_1_SWAP"},
      {last, "Send record not found - might be too old"},
  };
  for (const auto& [sendId, description] : records) {
    const std::size_t before = rig.LogMark();
    rig.Dispatch(Exception(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 2));
    const std::vector<LogLine> lines = rig.LogSince(before);
    ASSERT_EQ(lines.size(), 3u);
    for (const LogLine& line : lines) {
      EXPECT_EQ(line.level, 2);
      EXPECT_EQ(line.tag, "CDevice_QVK_737NG_MCOMM::SimConnectModuleDispatchProc");
    }
    EXPECT_EQ(lines[0].message, "SIM Connect Exception received\n");
    EXPECT_EQ(lines[1].message, "EXCEPTION=3  SendID=" + std::to_string(sendId) + "  uOffset=2  cbData=24\n");
    EXPECT_EQ(lines[2].message, "SimConnect data was: " + description + "\n");
  }

  // A real exception for a packet someone else sent is logged too.
  const std::size_t before = rig.LogMark();
  SimConnect_MapClientEventToSimEvent(rig.hSimConnect, 999, "NO_SUCH_EVENT");
  const DWORD foreign = rig.LastSentPacketId();
  ASSERT_TRUE(rig.WaitExceptions(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, 1));
  EXPECT_EQ(rig.CountLog(before, "EXCEPTION=7  SendID=" + std::to_string(foreign) + "  uOffset=2  cbData=24\n"), 1);
  EXPECT_EQ(rig.CountLog(before, "SimConnect data was: Send record not found - might be too old\n"), 1);
}

TEST_F(MultiCom, FailedTransmissionIsLogged) {
  StartOnCom1();
  ASSERT_EQ(rig.Sim("drop"), "ok 1");
  ASSERT_TRUE(rig.WaitLinkBroken());
  const std::size_t mark = rig.LogMark();
  ASSERT_TRUE(rig.Click(1, 1));
  int logged = 0;
  for (const LogLine& line : rig.LogSince(mark)) {
    if (line.message.rfind("Error (0x", 0) != 0) continue;
    ++logged;
    EXPECT_EQ(line.level, 2);
    EXPECT_EQ(line.tag, "CDevice_QVK_737NG_MCOMM::Send_ClientEvent");
    EXPECT_NE(line.message.find(") transmitting client event 406\n"), std::string::npos) << line.message;
  }
  EXPECT_EQ(logged, 1);
}

}  // namespace
}  // namespace device_tests

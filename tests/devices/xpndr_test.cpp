// The transponder device in a whole cockpit on loopback: a transponder panel
// on the stand-in controller, the code and the events on the stand-in
// simulator, the keypad's clock in the test's hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "devices/Device_QVK_737NG_XPNDR.h"
#include "devices/cockpit_rig.h"

namespace device_tests {
namespace {

using Commands = std::vector<std::string>;
using XPNDR = CDevice_QVK_737NG_XPNDR;

constexpr int kConnector = 5;
constexpr int kClear = 9;
constexpr int kIdent = 10;
constexpr int kSwitchCount = 21;  // on the stand-in's transponder panel

// The keypad switch of a digit.
int Key(char digit) { return digit - '0' + 1; }

std::string Window(const std::string& digits) { return "B5:7SEGMENT:1:" + digits; }

// A steady clock that moves only when told.
class ManualClock {
 public:
  XPNDR::SteadyNow Source() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms_.load())); };
  }
  void Advance(std::chrono::milliseconds by) { ms_ += by.count(); }

 private:
  std::atomic<std::int64_t> ms_{1'000'000};
};

// A tagged object-data message of request `requestId` holding `items` as raw
// 32-bit values.
std::vector<unsigned char> ObjectData(DWORD requestId, DWORD defineCount,
                                      const std::vector<std::pair<DWORD, DWORD>>& items) {
  SIMCONNECT_RECV_SIMOBJECT_DATA head{};
  head.dwVersion = 4;
  head.dwID = SIMCONNECT_RECV_ID_SIMOBJECT_DATA;
  head.dwRequestID = requestId;
  head.dwDefineID = 301;
  head.dwFlags = 3;
  head.dwDefineCount = defineCount;
  std::vector<unsigned char> bytes(offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData));
  for (const auto& [datum, value] : items) {
    unsigned char item[8];
    std::memcpy(item, &datum, 4);
    std::memcpy(item + 4, &value, 4);
    bytes.insert(bytes.end(), item, item + 8);
  }
  head.dwSize = static_cast<DWORD>(bytes.size());
  std::memcpy(bytes.data(), &head, offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData));
  return bytes;
}

DWORD FloatBits(float value) {
  DWORD bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::vector<unsigned char> Exception(DWORD code, DWORD sendId, DWORD index) {
  SIMCONNECT_RECV_EXCEPTION message{
      sizeof(SIMCONNECT_RECV_EXCEPTION), 4, SIMCONNECT_RECV_ID_EXCEPTION, code, sendId, index};
  std::vector<unsigned char> bytes(sizeof message);
  std::memcpy(bytes.data(), &message, sizeof message);
  return bytes;
}

TEST(TransponderText, CodeWordsPrintAsHexWithoutLeadingZeros) {
  const std::pair<int, const char*> texts[] = {
      {0x1200, "1200"}, {0x7000, "7000"}, {0x0012, "12"}, {0x0007, "7"}, {0, "0"}, {0x7777, "7777"},
  };
  for (const auto& [word, text] : texts) EXPECT_EQ(XPNDR::CodeText(word), text) << word;
}

class Transponder : public ::testing::Test {
 protected:
  // The panel in connector 5 once it shows the simulator's code, the switch
  // report the device asked for handled, the keypad on the test's clock.
  void StartPanel(const std::string& code = "7000") {
    ASSERT_TRUE(rig.Start("5=5003"));
    ASSERT_NE(Device(), nullptr);
    ASSERT_TRUE(rig.module->WaitInputs(kSwitchCount));
    ASSERT_TRUE(rig.WaitSimEvent("QVK-XPNDR.Mode"));
    ASSERT_TRUE(rig.WaitDigits(kConnector, "1200"));
    Device()->SetClock(clock.Source());
    if (code != "1200") SimCode(code);
    rig.Sent();
    ASSERT_EQ(rig.Sim("events clear"), "ok");
  }

  XPNDR* Device() { return dynamic_cast<XPNDR*>(rig.module->DeviceOf(kConnector)); }

  // The simulator's code changed behind the panel; waits until the panel shows it.
  void SimCode(const std::string& code) {
    const std::string padded = std::string(4 - code.size(), '0') + code;
    ASSERT_EQ(rig.Sim("set TRANSPONDER CODE:1 0x" + code), "ok 0x" + padded);
    ASSERT_TRUE(rig.WaitDigits(kConnector, padded));
  }

  ::testing::AssertionResult Keys(const std::string& digits) {
    // Keyed as a person keys: each window is on the panel before the next
    // key (a newer text would otherwise take the place of one still waiting).
    for (char digit : digits) {
      if (auto clicked = rig.Click(kConnector, Key(digit)); !clicked) return clicked;
      rig.Drain();
    }
    return ::testing::AssertionSuccess();
  }

  void Switch(int switchNumber, int state) { Device()->ProcessSwitch(kConnector, switchNumber, state); }

  std::string SimCodeNow() { return rig.Sim("get TRANSPONDER CODE:1"); }

  ManualClock clock;
  Cockpit rig;
};

TEST_F(Transponder, NewPanelShowsTheCodeAndReportsItsSwitches) {
  ASSERT_TRUE(rig.Start("5=5003"));
  ASSERT_TRUE(rig.module->WaitInputs(kSwitchCount));
  ASSERT_TRUE(rig.WaitDigits(kConnector, "1200"));

  // Cleared, backlight off in the panel's order, the window, then the switch report.
  Commands expected = {"B5:CLEAR"};
  for (int led : {10, 11, 12, 13, 14, 15, 16, 9, 17, 18}) expected.push_back("B5:LED:" + std::to_string(led) + ":OFF");
  const Commands sent = rig.Sent();
  ASSERT_GE(sent.size(), expected.size() + 2);
  EXPECT_EQ(Commands(sent.begin(), sent.begin() + static_cast<long>(expected.size())), expected);
  // The window holds what the device knew then: nothing yet, or already the code.
  const std::string first = sent[expected.size()];
  EXPECT_TRUE(first == Window("0000") || first == Window("1200")) << first;
  EXPECT_EQ(sent[expected.size() + 1], "B5:RESEND");

  // The report brings the simulator in line with the rotaries' first positions.
  ASSERT_TRUE(rig.WaitSimEvent("QVK-XPNDR.Mode"));
  EXPECT_EQ(rig.SimEventsWithData(),
            (Commands{"QVK-XPNDR.Ident 0", "QVK-XPNDR.Status 1", "QVK-XPNDR.Position 1", "QVK-XPNDR.Mode 1"}));
}

TEST_F(Transponder, KeypadShowsEachDigitAndSendsTheFourth) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("7000"));
  struct Step {
    char digit;
    Commands written;
  };
  const Step steps[] = {
      {'1', {Window("0001")}},
      {'2', {Window("0012")}},
      {'0', {Window("0120")}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.digit);
    ASSERT_TRUE(Keys(std::string(1, step.digit)));
    EXPECT_EQ(rig.Sent(), step.written);
  }
  // The fourth digit sends the code; the window waits for the simulator's
  // report, which writes it and keeps the old code for a restore.
  ASSERT_TRUE(Keys("0"));
  ASSERT_TRUE(rig.WaitSimEvent("XPNDR_SET"));
  EXPECT_EQ(rig.SimEventsWithData(), (Commands{"XPNDR_SET 4608"}));
  ASSERT_TRUE(rig.WaitDigits(kConnector, "1200"));
  EXPECT_EQ(rig.Sent(), (Commands{Window("1200")}));
  EXPECT_EQ(SimCodeNow(), "ok 0x1200");
  EXPECT_EQ(Device()->PreviousCode(), "7000");
}

TEST_F(Transponder, EnteringTheCurrentCodeRewritesTheWindowAtOnce) {
  struct Case {
    const char* code;
    const char* keys;
    Commands written;  // the last one without waiting for the simulator
    const char* sent;
  };
  const Case cases[] = {
      {"7000", "7000", {Window("0007"), Window("0070"), Window("0700"), Window("7000")}, "XPNDR_SET 28672"},
      // Keyed with leading zeros, reported without them: still the same code.
      {"12", "0012", {Window("0000"), Window("0000"), Window("0001"), Window("0012")}, "XPNDR_SET 18"},
  };
  ASSERT_NO_FATAL_FAILURE(StartPanel("7000"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NO_FATAL_FAILURE(SimCode(c.code));
    rig.Sent();
    ASSERT_EQ(rig.Sim("events clear"), "ok");
    ASSERT_TRUE(Keys(c.keys));
    EXPECT_EQ(rig.Sent(), c.written);
    ASSERT_TRUE(rig.WaitSimEvent("XPNDR_SET"));
    EXPECT_EQ(rig.SimEventsWithData(), Commands{c.sent});
  }
}

// How long after the entry the second clear comes, and whether it restores.
struct RestoreCase {
  int afterMs;
  bool restores;
};

class QuickRestore : public Transponder, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(QuickRestore, SecondClearSoonAfterAnEntryPutsThePreviousCodeBack) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("7000"));
  ASSERT_TRUE(rig.Click(kConnector, kClear));
  EXPECT_EQ(rig.Sent(), (Commands{Window("0000")}));
  ASSERT_TRUE(Keys("1200"));
  ASSERT_TRUE(rig.WaitDigits(kConnector, "1200"));
  rig.Sent();
  ASSERT_EQ(rig.Sim("events clear"), "ok");

  clock.Advance(std::chrono::milliseconds(GetParam().afterMs));
  ASSERT_TRUE(rig.Click(kConnector, kClear));
  if (GetParam().restores) {
    ASSERT_TRUE(rig.WaitSimEvent("XPNDR_SET"));
    EXPECT_EQ(rig.SimEventsWithData(), (Commands{"XPNDR_SET 28672"}));
    ASSERT_TRUE(rig.WaitDigits(kConnector, "7000"));
    EXPECT_EQ(SimCodeNow(), "ok 0x7000");
    // The restore used up the clear: the next one only empties the window,
    // however soon it comes.
    ASSERT_TRUE(rig.Click(kConnector, kClear));
    EXPECT_EQ(rig.Sent(), (Commands{Window("7000"), Window("0000")}));
  } else {
    EXPECT_EQ(rig.Sent(), (Commands{Window("0000")}));
    EXPECT_EQ(SimCodeNow(), "ok 0x1200");
    EXPECT_EQ(rig.SimEventsWithData(), Commands{});
  }
}

INSTANTIATE_TEST_SUITE_P(Window, QuickRestore,
                         ::testing::Values(RestoreCase{0, true}, RestoreCase{2999, true}, RestoreCase{3000, false},
                                           RestoreCase{60000, false}),
                         [](const auto& info) { return std::to_string(info.param.afterMs) + "ms"; });

TEST_F(Transponder, ClearWithoutAnEarlierCodeOnlyEmptiesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("1200"));  // the first code the device saw: none before it

  ASSERT_TRUE(rig.Click(kConnector, kClear));  // first clear after start
  EXPECT_EQ(rig.Sent(), (Commands{Window("0000")}));
  ASSERT_TRUE(Keys("1200"));  // the same code again: no change reported
  ASSERT_TRUE(rig.WaitSimEvent("XPNDR_SET"));
  EXPECT_EQ(rig.Sent(), (Commands{Window("0001"), Window("0012"), Window("0120"), Window("1200")}));

  // Nothing to put back: no code 0000 goes to the simulator.
  ASSERT_TRUE(rig.Click(kConnector, kClear));
  EXPECT_EQ(rig.Sent(), (Commands{Window("0000")}));
  ASSERT_TRUE(rig.Click(kConnector, kIdent));  // fence: events arrive in order
  ASSERT_EQ(rig.Sim("wait event QVK-XPNDR.Ident 0").rfind("ok ", 0), 0u);
  EXPECT_EQ(rig.SimEventsWithData(), (Commands{"XPNDR_SET 4608", "QVK-XPNDR.Ident 1", "QVK-XPNDR.Ident 0"}));
  EXPECT_EQ(SimCodeNow(), "ok 0x1200");
}

TEST_F(Transponder, SimulatorCodeAbandonsAPartialEntry) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("7000"));
  ASSERT_TRUE(Keys("12"));
  EXPECT_EQ(rig.Sent(), (Commands{Window("0001"), Window("0012")}));
  ASSERT_NO_FATAL_FAILURE(SimCode("4000"));
  ASSERT_TRUE(Keys("5"));  // a new entry, not the third digit of the old one
  EXPECT_EQ(rig.Sent(), (Commands{Window("4000"), Window("0005")}));
  EXPECT_EQ(Device()->PreviousCode(), "7000");
}

TEST_F(Transponder, IdentAndRotariesBecomePanelEvents) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("7000"));
  struct Input {
    int switchNumber;
    int state;
    const char* event;  // "NAME DATA"; nullptr: nothing sent
  };
  const Input inputs[] = {
      {10, 1, "QVK-XPNDR.Ident 1"},
      {10, 0, "QVK-XPNDR.Ident 0"},
      {11, 1, "QVK-XPNDR.Status 1"},
      {12, 1, "QVK-XPNDR.Status 2"},
      {15, 1, "QVK-XPNDR.Status 3"},
      {13, 1, "QVK-XPNDR.Position 1"},
      {14, 1, "QVK-XPNDR.Position 2"},
      {17, 1, "QVK-XPNDR.Mode 1"},
      {18, 1, "QVK-XPNDR.Mode 2"},
      {19, 1, "QVK-XPNDR.Mode 3"},
      {20, 1, "QVK-XPNDR.Mode 4"},
      {21, 1, "QVK-XPNDR.Mode 5"},
      {16, 1, nullptr},
      {22, 1, nullptr},
      {0, 1, nullptr},
      {-3, 1, nullptr},
      {11, 0, nullptr},
      {19, 0, nullptr},
      {1, 0, nullptr},
      {kClear, 0, nullptr},
      {16, 0, nullptr},
  };
  Commands expected;
  for (const Input& input : inputs) {
    Switch(input.switchNumber, input.state);
    if (input.event) expected.push_back(input.event);
  }
  EXPECT_EQ(rig.Sent(), Commands{});  // none of them touched the window

  // A code keyed last arrives after everything above.
  for (char digit : std::string("7654")) Switch(Key(digit), 1);
  expected.push_back("XPNDR_SET 30292");
  ASSERT_EQ(rig.Sim("wait event XPNDR_SET 30292").rfind("ok ", 0), 0u);
  EXPECT_EQ(rig.SimEventsWithData(), expected);
}

TEST_F(Transponder, WindowFollowsTheAvionicsAndTheBacklightThePanelLights) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("12"));
  EXPECT_EQ(rig.Panels("digits 5"), "ok \"0012\"");
  Commands backlightOff;
  for (int led : {10, 11, 12, 13, 14, 15, 16, 9, 17, 18}) {
    backlightOff.push_back("B5:LED:" + std::to_string(led) + ":OFF");
  }

  rig.SetAvionics(false);
  EXPECT_EQ(rig.Sent(), (Commands{"B5:CLEAR"}));
  rig.SetAvionics(true);
  Commands restored = backlightOff;
  restored.push_back(Window("0012"));  // as every other write shows it
  EXPECT_EQ(rig.Sent(), restored);
  EXPECT_EQ(rig.Panels("digits 5"), "ok \"0012\"");

  // A code that arrives while the avionics are off shows when they come on.
  rig.SetAvionics(false);
  const std::size_t mark = rig.LogMark();
  const std::size_t before = rig.DataMessages(XPNDR::REQUEST_XPNDR);
  ASSERT_EQ(rig.Sim("set TRANSPONDER CODE:1 0x0345"), "ok 0x0345");
  ASSERT_TRUE(rig.WaitDataMessages(XPNDR::REQUEST_XPNDR, before + 1));
  EXPECT_EQ(rig.CountLog(mark, "Avionics switch is OFF, no data written\n"), 1);
  rig.SetPanelLight(true);
  EXPECT_EQ(rig.Sent(), (Commands{"B5:CLEAR"}));
  rig.SetAvionics(true);
  Commands lit;
  for (int led : {10, 11, 12, 13, 14, 15, 16, 9, 17, 18}) lit.push_back("B5:LED:" + std::to_string(led) + ":ON");
  lit.push_back(Window("0345"));
  EXPECT_EQ(rig.Sent(), lit);
  EXPECT_EQ(rig.Leds(kConnector), "000000001111111111");

  rig.SetPanelLight(false);
  EXPECT_EQ(rig.Sent(), backlightOff);
  EXPECT_EQ(rig.Leds(kConnector), std::string(18, '0'));
}

TEST_F(Transponder, DispatchTakesOnlyWholeItemsAndCodesThatFit) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("7000"));
  std::size_t mark = rig.LogMark();

  // Not a code word: nothing changes.
  const float unfit[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f,
                         65536.5f, 1e30f};
  for (float value : unfit) rig.Dispatch(ObjectData(301, 1, {{301, FloatBits(value)}}));
  EXPECT_EQ(rig.CountLog(mark, "Transponder code out of range, ignored\n"), 5);
  // Another request, a cut item, a message too short for its head.
  rig.Dispatch(ObjectData(302, 1, {{301, FloatBits(0x4000)}}));
  std::vector<unsigned char> cut = ObjectData(301, 1, {{301, FloatBits(0x4000)}});
  cut.resize(cut.size() - 1);
  rig.Dispatch(cut);
  std::vector<unsigned char> head = ObjectData(301, 1, {});
  head.resize(head.size() - 4);
  rig.Dispatch(head);
  rig.Dispatch(std::vector<unsigned char>(8, 0));
  EXPECT_EQ(rig.Sent(), Commands{});
  EXPECT_EQ(Device()->PreviousCode(), "1200");

  // Availability is only logged; unknown datums are skipped; the define count
  // claims more items than there are; the window is written once, with the last code.
  mark = rig.LogMark();
  rig.Dispatch(ObjectData(301, 9, {{302, 1}, {301, FloatBits(0x4000)}, {999, 5}, {301, FloatBits(0x0123)}}));
  EXPECT_EQ(rig.Sent(), (Commands{Window("0123")}));
  EXPECT_EQ(rig.CountLog(mark, "Transponder available 1\n"), 1);
  EXPECT_EQ(rig.CountLog(mark, "XPNDR is now: 4000\n"), 1);
  EXPECT_EQ(rig.CountLog(mark, "XPNDR is now: 0123\n"), 1);
  EXPECT_EQ(rig.CountLog(mark, "EnterData is 123\n"), 1);
  EXPECT_EQ(Device()->PreviousCode(), "4000");
}

TEST_F(Transponder, ExceptionsNameTheFailingCallButNotRepeatedMappings) {
  ASSERT_TRUE(rig.Start(""));
  ASSERT_NE(rig.CreateDevice(0x5003), nullptr);
  ASSERT_TRUE(rig.WaitDataMessages(XPNDR::REQUEST_XPNDR, 1));

  // A controller reload: a new device maps its five events again on the same link.
  const std::size_t mark = rig.LogMark();
  EXPECT_EQ(rig.registry.RemoveAllDevices(), 1);
  ASSERT_NE(rig.CreateDevice(0x5003), nullptr);
  const DWORD last = rig.LastSentPacketId();
  ASSERT_TRUE(rig.WaitExceptions(SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE, 5));
  EXPECT_TRUE(rig.WaitDataMessages(XPNDR::REQUEST_XPNDR, 2));
  EXPECT_EQ(rig.CountLog(mark, "SIM Connect Exception received\n"), 0);

  // Two datums, the request, five mappings.
  const std::pair<DWORD, std::string> records[] = {
      {last - 7, "SimConnect_AddToDataDefinition - DATA_NAME_XPNDR_AVAILABLE"},
      {last - 6, "SimConnect_AddToDataDefinition - DATA_NAME_XPNDR_VALUE"},
      {last - 5, "Send record not found - might be too old"},
      {last - 4, "SimConnect_MapClientEventToSimEvent - EVENT_KEY_XPNDR_SET"},
      {last - 3, "SimConnect_MapClientEventToSimEvent - EVENT_ROTARY_1"},
      {last - 2, "SimConnect_MapClientEventToSimEvent - EVENT_ROTARY_2"},
      {last - 1, "SimConnect_MapClientEventToSimEvent - EVENT_ROTARY_3"},
      {last, "SimConnect_MapClientEventToSimEvent - EVENT_IDENT_KEY"},
  };
  for (const auto& [sendId, description] : records) {
    const std::size_t before = rig.LogMark();
    rig.Dispatch(Exception(SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 2));
    const std::vector<LogLine> lines = rig.LogSince(before);
    ASSERT_EQ(lines.size(), 3u);
    for (const LogLine& line : lines) {
      EXPECT_EQ(line.level, 2);
      EXPECT_EQ(line.tag, "CDevice_QVK_737NG_XPNDR::SimConnectModuleDispatchProc");
    }
    EXPECT_EQ(lines[0].message, "SIM Connect Exception received\n");
    EXPECT_EQ(lines[1].message, "EXCEPTION=3  SendID=" + std::to_string(sendId) + "  uOffset=2  cbData=24\n");
    EXPECT_EQ(lines[2].message, "SimConnect data was: " + description + "\n");
  }
}

TEST_F(Transponder, FailedTransmissionsAreLogged) {
  ASSERT_NO_FATAL_FAILURE(StartPanel("7000"));
  ASSERT_EQ(rig.Sim("drop"), "ok 1");
  ASSERT_TRUE(rig.WaitLinkBroken());
  const std::size_t mark = rig.LogMark();
  ASSERT_TRUE(Keys("1234"));
  ASSERT_TRUE(rig.Click(kConnector, kIdent));
  Switch(19, 1);

  std::vector<std::string> failures;
  for (const LogLine& line : rig.LogSince(mark)) {
    if (line.message.rfind("Error", 0) != 0) continue;
    failures.push_back(std::to_string(line.level) + " " + line.tag + " " + line.message);
  }
  // Each failed send once: the code's with the event and its data word.
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures[0].rfind("2 CSimConnectDevice::TransmitClientEvent Error ", 0), 0u) << failures[0];
  EXPECT_NE(failures[0].find(" sending event 302 with data 4660 to SimConnect.\n"), std::string::npos) << failures[0];
  const std::string tag = "CDevice_QVK_737NG_XPNDR::";
  EXPECT_EQ(failures[1], "1 " + tag + "ProcessSwitch Error sending SimConnect user object QVK-XPNDR.Ident\n");
  EXPECT_EQ(failures[2], "1 " + tag + "ProcessSwitch Error sending SimConnect user object QVK-XPNDR.Ident\n");
  EXPECT_EQ(failures[3], "1 " + tag + "ProcessSwitch Error sending SimConnect user object QVK-XPNDR.Mode\n");
  // The window keeps the keyed digits.
  EXPECT_EQ(rig.Panels("digits 5"), "ok \"0123\"");
}

}  // namespace
}  // namespace device_tests

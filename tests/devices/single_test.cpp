// The single radio device in a whole cockpit on loopback: real panels on the
// stand-in controller, real simulator data, events and menus from the
// stand-in simulator, the device between them as the module drives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "devices/Device_QVK_737NG_SINGLE.h"
#include "devices/IdentifyPattern.h"
#include "devices/cockpit_rig.h"
#include "platform/profile.h"
#include "test_support/process.h"

namespace device_tests {
namespace {

using Commands = std::vector<std::string>;
using D = CDevice_QVK_737NG_SINGLE;

const std::string kBlank12(12, ' ');

// Board setting keys: connector × 100000 + board type.
int Key(int connector, int boardType) { return connector * 100000 + boardType; }

int StoredRole(const Cockpit& rig, int settingKey) {
  return platform::GetPrivateProfileInt("Board", std::to_string(settingKey), -1, rig.iniPath);
}
std::string LastStandby(const Cockpit& rig, int role) {
  return platform::GetPrivateProfileString("LastStandby", std::to_string(role), "", 30, rig.iniPath);
}

// Threads of this process (Linux).
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

std::vector<unsigned char> ObjectData(DWORD requestId, const std::vector<std::pair<DWORD, float>>& items) {
  SIMCONNECT_RECV_SIMOBJECT_DATA head{};
  head.dwVersion = 4;
  head.dwID = SIMCONNECT_RECV_ID_SIMOBJECT_DATA;
  head.dwRequestID = requestId;
  head.dwDefineID = 201;
  head.dwDefineCount = static_cast<DWORD>(items.size());
  std::vector<unsigned char> bytes(offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData));
  for (const auto& [datum, value] : items) {
    unsigned char item[8];
    std::memcpy(item, &datum, 4);
    std::memcpy(item + 4, &value, 4);
    bytes.insert(bytes.end(), item, item + 8);
  }
  head.dwSize = static_cast<DWORD>(bytes.size());
  std::memcpy(bytes.data(), &head, offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData));  // the items follow
  return bytes;
}

std::vector<unsigned char> MenuResult(DWORD eventId, DWORD result) {
  SIMCONNECT_RECV_EVENT event{sizeof(SIMCONNECT_RECV_EVENT), 4, SIMCONNECT_RECV_ID_EVENT, 0xFFFFFFFF, eventId, result};
  std::vector<unsigned char> bytes(sizeof event);
  std::memcpy(bytes.data(), &event, sizeof event);
  return bytes;
}

// --- pure pieces -------------------------------------------------------------

TEST(SingleRadioText, FrequencyTexts) {
  struct Case {
    int role;
    float kHz;
    const char* text;
  };
  const Case cases[] = {
      {RADIO_COM1, 118025.0f, "118.025"},
      {RADIO_COM2, 136975.0f, "136.975"},
      {RADIO_NAV1, 110500.0f, "110.500"},
      {RADIO_NAV2, 108000.0f, "108.000"},
      {RADIO_ADF1, 350.5f, "0350.5"},
      {RADIO_ADF2, 1799.9f, "1799.9"},
      {RADIO_ADF1, 100.0f, "0100.0"},
      {RADIO_ADF2, 0.5f, "0000.5"},
      // 8.33 kHz channel names off the 25 kHz grid lose the leading 1; the grid's stay, and so does a 25 kHz
      // frequency cut to two decimals (118.020 for 118.025).
      {RADIO_COM1, 118005.0f, "18.005"},
      {RADIO_COM2, 136990.0f, "36.990"},
      {RADIO_COM1, 118010.0f, "18.010"},
      {RADIO_COM1, 118004.99f, "18.005"},
      {RADIO_COM1, 118000.0f, "118.000"},
      {RADIO_COM1, 118020.0f, "118.020"},
      {RADIO_COM2, 121945.0f, "121.945"},
      {RADIO_NAV1, 110505.0f, "110.505"},
  };
  for (const Case& c : cases) EXPECT_EQ(D::FrequencyText(c.role, c.kHz), c.text) << c.role << " " << c.kHz;
  EXPECT_LE(D::FrequencyText(RADIO_COM1, 3.0e38f).size(), 15u);
  EXPECT_LE(D::FrequencyText(RADIO_ADF1, 3.0e38f).size(), 15u);
  // The five-digit windows: COM left-aligned (118.02), ADF right-aligned with its leading zero.
  EXPECT_EQ(CZelnoraBoard::FitSegmentText(D::FrequencyText(RADIO_COM1, 118025.0f), 5, AlignLeft, ' '), "118.02");
  EXPECT_EQ(CZelnoraBoard::FitSegmentText(D::FrequencyText(RADIO_ADF1, 350.5f), 5, AlignRight, ' '), "0350.5");
  EXPECT_EQ(CZelnoraBoard::FitSegmentText(D::FrequencyText(RADIO_COM1, 118005.0f), 5, AlignLeft, ' '), "18.005");
}

TEST(SingleRadioText, AdfBcdWords) {
  const std::pair<float, std::uint32_t> cases[] = {
      {350.5f, 0x03505000u},
      {1799.9f, 0x17999000u},
      {100.0f, 0x01000000u},
      {1000.0f, 0x10000000u},
      // Reached by float steps of 0.1: sent as the 350.3 the window shows.
      {350.0f + 0.1f + 0.1f + 0.1f, 0x03503000u},
      {-5.0f, 0u},
  };
  for (const auto& [kHz, word] : cases) EXPECT_EQ(D::AdfFrequencyToBcd(kHz), word) << kHz;
}

TEST(SingleRadioText, MenuItemsGiveRoles) {
  struct Case {
    DWORD menu;
    DWORD item;
    int role;
  };
  const Case cases[] = {
      {201, 0, RADIO_COM1}, {201, 1, RADIO_COM2}, {201, 2, RADIO_NAV1}, {201, 3, RADIO_NAV2},
      {201, 4, RADIO_ADF1}, {201, 5, RADIO_ADF2}, {201, 6, -1},         {202, 0, RADIO_NAV1},
      {202, 1, RADIO_NAV2}, {202, 2, -1},         {203, 0, RADIO_COM1}, {203, 1, RADIO_COM2},
      {204, 0, RADIO_ADF1}, {204, 1, RADIO_ADF2}, {205, 0, -1},         {99, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(D::RoleForMenuItem(c.menu, c.item), c.role) << c.menu << " " << c.item;
}

TEST(SingleRadioText, IdentifyPatternClosesInOpensOutAndRepeats) {
  const char* steps[] = {
      "-         -", "--       --", "---     ---", "----   ----", "----- -----", "----   ----",
      "---     ---", "--       --", "-         -", "--       --", "---     ---", "----   ----",
      "----- -----", "----   ----", "---     ---", "--       --", "-         -", "--       --",
  };
  CIdentifyPattern pattern;
  for (const char* step : steps) EXPECT_EQ(pattern.Next(), step);
}

// --- in a cockpit ------------------------------------------------------------

class SingleRadio : public ::testing::Test {
 protected:
  D* Device(int connector) { return dynamic_cast<D*>(rig.module->DeviceOf(connector)); }

  // Sends a control command to the panels and expects it to go out.
  void Work(const std::string& command) { ASSERT_EQ(rig.Panels(command).rfind("ok sent", 0), 0u) << command; }
  bool WaitMenu(const std::string& title) {
    return rig.Sim("wait menu " + title).find("\"" + title + "\"") != std::string::npos;
  }
  std::size_t MenusShown() {
    const std::string answer = rig.Sim("menus");
    return answer.rfind("ok ", 0) == 0 ? std::stoul(answer.substr(3)) : 99;
  }
  // The simulator's client events as "NAME 0xDATA", oldest first.
  Commands Events() {
    Commands events;
    for (const std::string& line : rig.SimAll("events")) {
      std::istringstream words(line);
      std::string kind, sequence, client, name, data, result, hex;
      if (words >> kind >> sequence >> client >> name >> data >> result >> hex && kind == "event") {
        events.push_back(name + " " + hex);
      }
    }
    return events;
  }
  bool WaitEvent(const std::string& name, std::uint32_t data) {
    return rig.Sim("wait event " + name + " " + std::to_string(data)).rfind("ok ", 0) == 0;
  }

  Cockpit rig;
};

TEST_F(SingleRadio, ComRadioShowsFiveDigitsLeftAligned) {
  ASSERT_TRUE(rig.Start("2=5006", "[Board]\n220486=0\n"));
  EXPECT_TRUE(rig.WaitDigits(2, "118.00 118.02"));
  rig.Sent();
  ASSERT_EQ(rig.Sim("set \"COM ACTIVE FREQUENCY:1\" 118025 Khz").rfind("ok", 0), 0u);
  EXPECT_TRUE(rig.WaitDigits(2, "118.02 118.02"));
  EXPECT_EQ(rig.Sent(), Commands{"B2:7SEGMENT:1:118.02"});
  // An 8.33 kHz channel, as the newer simulators report it, by its name.
  ASSERT_EQ(rig.Sim("set \"COM ACTIVE FREQUENCY:1\" 118.005 MHz").rfind("ok", 0), 0u);
  EXPECT_TRUE(rig.WaitDigits(2, "18.005 118.02"));
  EXPECT_EQ(MenusShown(), 0u);
  EXPECT_EQ(rig.Leds(2), "0");  // panel lights off
  rig.SetPanelLight(true);
  // The LED command still travels to the stand-in controller.
  EXPECT_TRUE(test_support::WaitFor([&] { return rig.Leds(2) == "1"; }, 5s)) << rig.Leds(2);
}

TEST_F(SingleRadio, EachRoleShowsItsRadioAndSendsItsEvents) {
  // COM1, COM2, NAV1, NAV2 on generic boards, ADF1 and ADF2 on ADF boards.
  std::ostringstream ini;
  ini << "[Board]\n"
      << Key(1, 0x5001) << "=0\n"
      << Key(2, 0x5001) << "=1\n"
      << Key(3, 0x5001) << "=4\n"
      << Key(4, 0x5001) << "=5\n"
      << Key(5, 0x5007) << "=2\n"
      << Key(6, 0x5007) << "=3\n"
      << "[LastStandby]\n2=375\n3=390.5\n";
  ASSERT_TRUE(rig.Start("1=5001,2=5001,3=5001,4=5001,5=5007,6=5007", ini.str()));
  const std::pair<int, const char*> windows[] = {
      {1, "118.00 118.02"}, {2, "124.85 121.50"}, {3, "110.50 113.90"},
      {4, "109.10 116.80"}, {5, "0350.0 0375.0"}, {6, "0410.0 0390.5"},
  };
  for (const auto& [connector, digits] : windows) EXPECT_TRUE(rig.WaitDigits(connector, digits)) << connector;

  struct Step {
    int connector;
    const char* input;  // "S<n>" click, "E<n><W|C>" one step, "P<n>" press (selector)
    const char* event;  // "NAME 0xDATA"
  };
  const Step steps[] = {
      {1, "E1C", "COM_RADIO_FRACT_DEC 0x00000000"},      {1, "E1W", "COM_RADIO_FRACT_INC 0x00000000"},
      {1, "E2C", "COM_RADIO_WHOLE_DEC 0x00000000"},      {1, "E2W", "COM_RADIO_WHOLE_INC 0x00000000"},
      {1, "S1", "COM_STBY_RADIO_SWAP 0x00000000"},       {2, "E1C", "COM2_RADIO_FRACT_DEC 0x00000000"},
      {2, "E1W", "COM2_RADIO_FRACT_INC 0x00000000"},     {2, "E2C", "COM2_RADIO_WHOLE_DEC 0x00000000"},
      {2, "E2W", "COM2_RADIO_WHOLE_INC 0x00000000"},     {2, "S1", "COM2_RADIO_SWAP 0x00000000"},
      {3, "E1C", "NAV1_RADIO_FRACT_DEC 0x00000000"},     {3, "E1W", "NAV1_RADIO_FRACT_INC 0x00000000"},
      {3, "E2C", "NAV1_RADIO_WHOLE_DEC 0x00000000"},     {3, "E2W", "NAV1_RADIO_WHOLE_INC 0x00000000"},
      {3, "S1", "NAV1_RADIO_SWAP 0x00000000"},           {4, "E1C", "NAV2_RADIO_FRACT_DEC 0x00000000"},
      {4, "E1W", "NAV2_RADIO_FRACT_INC 0x00000000"},     {4, "E2C", "NAV2_RADIO_WHOLE_DEC 0x00000000"},
      {4, "E2W", "NAV2_RADIO_WHOLE_INC 0x00000000"},     {4, "S1", "NAV2_RADIO_SWAP 0x00000000"},
      {5, "P12", "RADIO_ADF_IDENT_ENABLE 0x00000000"},   {5, "P11", "RADIO_ADF_IDENT_DISABLE 0x00000000"},
      {5, "S1", "ADF_COMPLETE_SET 0x03750000"},          {6, "P12", "RADIO_ADF2_IDENT_ENABLE 0x00000000"},
      {6, "P11", "RADIO_ADF2_IDENT_DISABLE 0x00000000"}, {6, "S1", "ADF2_COMPLETE_SET 0x03905000"},
  };
  // Adding an ADF board asks for its switches, so the ident follows the panel.
  ASSERT_TRUE(rig.WaitSimEvent("RADIO_ADF_IDENT_DISABLE"));
  ASSERT_TRUE(rig.WaitSimEvent("RADIO_ADF2_IDENT_DISABLE"));
  Commands expected;
  ASSERT_EQ(rig.Sim("events clear"), "ok");
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.connector) + " " + step.input);
    const std::string c = std::to_string(step.connector);
    if (step.input[0] == 'S') {
      ASSERT_TRUE(rig.Click(step.connector, step.input[1] - '0'));
    } else if (step.input[0] == 'P') {
      Work("press " + c + " " + std::string(step.input + 1));
    } else {
      ASSERT_TRUE(rig.Turn(step.connector, step.input[1] - '0', step.input[2] == 'W' ? 1 : -1));
    }
    expected.push_back(step.event);
    const std::string name = std::string(step.event).substr(0, std::string(step.event).find(' '));
    ASSERT_TRUE(rig.WaitSimEvent(name));
    EXPECT_EQ(Events(), expected);
  }
  // ADF2 tunes the simulator's second ADF and follows it as ADF1 does the first.
  EXPECT_EQ(rig.Sim("get \"ADF ACTIVE FREQUENCY:2\" Khz").rfind("ok 390.5", 0), 0u);
  EXPECT_TRUE(rig.WaitDigits(6, "0390.5 0410.0"));
  EXPECT_EQ(LastStandby(rig, 3), "410");
  EXPECT_EQ(rig.Sim("get \"ADF SOUND:2\""), "ok 0");
}

TEST_F(SingleRadio, AdfTransferSendsTheBcdStandbyAndRemembersTheOldActive) {
  ASSERT_TRUE(rig.Start("4=5007", "[Board]\n420487=2\n[LastStandby]\n2=350.5\n"));
  ASSERT_TRUE(rig.WaitDigits(4, "0350.0 0350.5"));
  rig.Sent();
  ASSERT_TRUE(rig.Click(4, 1));
  EXPECT_TRUE(WaitEvent("ADF_COMPLETE_SET", 0x03505000));
  // The standby shows the old active at once; the active follows the simulator.
  EXPECT_TRUE(rig.WaitDigits(4, "0350.5 0350.0"));
  EXPECT_EQ(LastStandby(rig, 2), "350");
  EXPECT_EQ(rig.Sent(), (Commands{"B4:7SEGMENT:7:0350.0", "B4:7SEGMENT:1:0350.5"}));
}

TEST_F(SingleRadio, AdfStandbyWrapsWithinItsBand) {
  ASSERT_TRUE(rig.Start("4=5007", "[Board]\n420487=3\n[LastStandby]\n3=1799.9\n"));
  ASSERT_TRUE(rig.WaitDigits(4, "0410.0 1799.9"));
  const struct {
    int encoder;
    int steps;
    const char* standby;
  } turns[] = {{2, 1, "0100.0"},  {1, -1, "1799.9"}, {1, 1, "0100.0"}, {2, -1, "1799.9"},
               {2, -3, "1769.9"}, {1, -2, "1769.7"}, {1, 3, "1770.0"}};
  for (const auto& turn : turns) {
    ASSERT_TRUE(rig.Turn(4, turn.encoder, turn.steps));
    EXPECT_TRUE(rig.WaitDigits(4, std::string("0410.0 ") + turn.standby)) << turn.standby;
  }
  // Tuned only: nothing reaches the simulator and nothing is remembered.
  for (const std::string& event : rig.SimEvents()) EXPECT_EQ(event.find("COMPLETE_SET"), std::string::npos);
  EXPECT_EQ(LastStandby(rig, 3), "1799.9");
}

TEST_F(SingleRadio, AdfTransferWithoutAnActiveWrapsTheStandby) {
  ASSERT_TRUE(rig.Start("4=5007", "[Board]\n420487=2\n[LastStandby]\n2=500\n"));
  ASSERT_TRUE(rig.WaitDigits(4, "0350.0 0500.0"));
  D* device = Device(4);
  ASSERT_NE(device, nullptr);
  // The simulator's active has not been reported: 0 is neither kept nor shown.
  rig.Dispatch(ObjectData(201, {{209, 0.0f}}));
  rig.Sent();
  ASSERT_TRUE(rig.Click(4, 1));
  EXPECT_TRUE(WaitEvent("ADF_COMPLETE_SET", 0x05000000));
  // The old active (0) is no frequency: the standby wraps to the top of the band.
  EXPECT_TRUE(rig.WaitDigits(4, "0500.0 1799.9"));
  EXPECT_EQ(LastStandby(rig, 2), "1799.9");
}

TEST_F(SingleRadio, ZeroIsNeverWrittenAndUnknownDatumsAreLogged) {
  ASSERT_TRUE(rig.Start("3=5005", "[Board]\n320485=4\n"));
  ASSERT_TRUE(rig.WaitDigits(3, "110.50 113.90"));
  rig.Sent();
  const std::size_t mark = rig.LogMark();
  rig.Dispatch(ObjectData(201, {{205, 0.0f}, {206, 0.0f}}));
  EXPECT_EQ(rig.Sent(), Commands{});
  rig.Dispatch(ObjectData(201, {{205, 112000.0f}, {999, 1.0f}, {206, 117500.0f}, {205, 112100.0f}}));
  // Each window once per message, with the last value.
  EXPECT_EQ(rig.Sent(), (Commands{"B3:7SEGMENT:1:112.10", "B3:7SEGMENT:7:117.50"}));
  EXPECT_EQ(rig.CountLog(mark, "Unknown datum ID: 999\n"), 1);
  rig.Dispatch(ObjectData(77, {{205, 113000.0f}}));  // another request
  EXPECT_EQ(rig.Sent(), Commands{});
}

TEST_F(SingleRadio, Nav2EncoderTwoWSendsEvent226) {
  ASSERT_TRUE(rig.Start("3=5005", "[Board]\n320485=5\n"));
  ASSERT_TRUE(rig.WaitDigits(3, "109.10 116.80"));
  const std::size_t mark = rig.LogMark();
  ASSERT_TRUE(rig.Turn(3, 2, 1));
  EXPECT_TRUE(rig.WaitSimEvent("NAV2_RADIO_WHOLE_INC"));
  EXPECT_EQ(rig.CountLog(mark, "Converted Encoder 2 / W into 111\n"), 1);
  EXPECT_EQ(rig.CountLog(mark, "About to transmit: 226\n"), 1);
  EXPECT_TRUE(rig.WaitDigits(3, "109.10 117.80"));
}

TEST_F(SingleRadio, SwitchTwoTogglesTheDisplayTestOnlyWhenAssigned) {
  // Connector 1 is the rig's fence; the radios are 2 (assigned) and 3 (not).
  ASSERT_TRUE(rig.Start("1=5002,2=5006,3=5006", "[Board]\n220486=1\n"));
  ASSERT_TRUE(rig.WaitDigits(2, "124.85 121.50"));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  rig.Sent();
  Work("press 2 2");
  EXPECT_EQ(rig.Panels("wait 5000 log B2:DISPLAYTEST:ON"), "ok log B2:DISPLAYTEST:ON");
  Work("release 2 2");
  EXPECT_EQ(rig.Panels("wait 5000 log B2:DISPLAYTEST:OFF"), "ok log B2:DISPLAYTEST:OFF");
  // A release of the transfer button sends nothing.
  Work("press 2 1");
  ASSERT_TRUE(rig.WaitSimEvent("COM2_RADIO_SWAP"));
  const std::size_t mark = rig.LogMark();
  Work("release 2 1");
  Work("press 3 2");
  Work("release 3 2");
  ASSERT_TRUE(
      test_support::WaitFor([&] { return rig.CountLog(mark, "No events for this device to send.\n") == 2; }, 5s));
  EXPECT_EQ(rig.SimEvents(), Commands{"COM2_RADIO_SWAP"});
  for (const std::string& line : rig.Sent()) EXPECT_EQ(line.find("B3:DISPLAYTEST"), std::string::npos) << line;
}

TEST_F(SingleRadio, TwoBoardsOfOneRoleFollowItTogether) {
  ASSERT_TRUE(rig.Start("2=5006,5=5001", "[Board]\n220486=1\n520481=1\n"));
  ASSERT_TRUE(rig.WaitDigits(2, "124.85 121.50"));
  ASSERT_TRUE(rig.WaitDigits(5, "124.85 121.50"));
  ASSERT_EQ(rig.Sim("set \"COM STANDBY FREQUENCY:2\" 122.8 MHz"), "ok 122.8");
  EXPECT_TRUE(rig.WaitDigits(2, "124.85 122.80"));
  EXPECT_TRUE(rig.WaitDigits(5, "124.85 122.80"));
  rig.SetAvionics(false);
  EXPECT_TRUE(rig.WaitDigits(2, ""));
  EXPECT_TRUE(rig.WaitDigits(5, ""));
  rig.Sent();
  rig.SetAvionics(true);
  // Each board written once per window.
  EXPECT_EQ(rig.Sent(), (Commands{"B2:7SEGMENT:1:124.85", "B2:7SEGMENT:7:122.80", "B2:LED:1:OFF",
                                  "B5:7SEGMENT:1:124.85", "B5:7SEGMENT:7:122.80", "B5:LED:1:OFF"}));
}

// --- assignment menus ----------------------------------------------------------

TEST_F(SingleRadio, UnassignedRadiosAreAskedForInTurnWhileTheirPatternMoves) {
  ASSERT_TRUE(rig.Start("2=5006,4=5007"));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  EXPECT_EQ(rig.Sim("menus").rfind("ok 3", 0), 0u);
  EXPECT_TRUE(rig.WaitDigits(2, "--       --"));
  EXPECT_TRUE(rig.WaitDigits(2, "---     ---"));
  EXPECT_TRUE(Device(2)->IsIdentifying());
  EXPECT_EQ(Device(2)->ConfiguringConnector(), 2);
  EXPECT_TRUE(rig.WaitDigits(4, ""));

  ASSERT_EQ(rig.Sim("answer 2"), "ok");  // COM2
  ASSERT_TRUE(WaitMenu("ADF Radio Configuration Menu"));
  EXPECT_EQ(StoredRole(rig, 220486), 1);
  EXPECT_NE(rig.IniText().find("220486=1"), std::string::npos);
  EXPECT_TRUE(rig.WaitDigits(2, "124.85 121.50"));
  EXPECT_TRUE(rig.WaitDigits(4, "-         -"));
  EXPECT_EQ(Device(4)->ConfiguringConnector(), 4);

  // The pattern was blanked before the frequencies went out.
  Commands connector2;
  for (const std::string& line : rig.Sent()) {
    if (line.rfind("B2:", 0) == 0) connector2.push_back(line);
  }
  const Commands tail{"B2:7SEGMENT:1:" + kBlank12, "B2:7SEGMENT:1:124.85", "B2:7SEGMENT:7:121.50", "B2:LED:1:OFF"};
  ASSERT_GE(connector2.size(), tail.size());
  EXPECT_EQ(Commands(connector2.end() - 4, connector2.end()), tail);

  ASSERT_EQ(rig.Sim("answer 1"), "ok");  // ADF1
  EXPECT_TRUE(rig.WaitDigits(4, "0350.0 0350.0"));
  EXPECT_EQ(StoredRole(rig, 420487), 2);
  EXPECT_TRUE(test_support::WaitFor([&] { return !Device(4)->IsIdentifying(); }, 5s));
  EXPECT_EQ(MenusShown(), 0u);
}

// The knob of the radio being asked for steps through the roles its menu
// offers, each written on its window, and transfer stores the one shown as
// a menu choice would: beside the menu on the FSX family, and alone where the
// simulator shows no menus (there the pattern moves without one).
TEST(SingleRadioOnThePanel, KnobAndTransferChooseTheRole) {
  for (const char* persona : {"fsx", "msfs2020"}) {
    SCOPED_TRACE(persona);
    Cockpit rig;
    rig.persona = persona;
    ASSERT_TRUE(rig.Start("2=5006,4=5005"));
    const bool menus = std::string(persona) == "fsx";
    if (menus) {
      EXPECT_NE(rig.Sim("wait menu COMM Radio Configuration Menu").find("COMM"), std::string::npos);
    }
    EXPECT_TRUE(rig.WaitDigits(2, "---     ---"));
    if (!menus) {
      EXPECT_EQ(rig.Sim("menus"), "ok 0");
    }

    ASSERT_TRUE(rig.Turn(2, 1, 1));  // the fraction knob, up
    EXPECT_TRUE(rig.WaitDigits(2, "COM1"));
    ASSERT_TRUE(rig.Turn(2, 1, 1));
    EXPECT_TRUE(rig.WaitDigits(2, "COM2"));
    ASSERT_TRUE(rig.Turn(2, 2, 1));  // the whole knob too; past the last comes the first
    EXPECT_TRUE(rig.WaitDigits(2, "COM1"));
    ASSERT_TRUE(rig.Turn(2, 1, -1));
    EXPECT_TRUE(rig.WaitDigits(2, "COM2"));
    ASSERT_TRUE(rig.Click(2, 1));  // transfer
    EXPECT_TRUE(rig.WaitDigits(2, "124.85 121.50"));
    EXPECT_EQ(StoredRole(rig, 220486), RADIO_COM2);
    EXPECT_TRUE(rig.SimEvents().empty());  // choosing sent nothing to the simulator

    // The next radio is asked for in turn.
    EXPECT_TRUE(test_support::WaitFor([&] {
      auto* device = dynamic_cast<D*>(rig.module->DeviceOf(4));
      return device && device->ConfiguringConnector() == 4 && device->IsIdentifying();
    }));
  }
}

TEST_F(SingleRadio, GenericMenuItemFiveIsAdf1) {
  ASSERT_TRUE(rig.Start("1=5001"));
  ASSERT_TRUE(WaitMenu("Radio Configuration Menu"));
  const Commands menus = rig.SimAll("menus");
  ASSERT_EQ(menus.size(), 8u);
  EXPECT_NE(menus[0].find("\"Radio Configuration Menu\" \"Please choose choose an assignment for this radio:\""),
            std::string::npos);
  EXPECT_EQ(menus[5], "item 5 \"ADF1\"");
  ASSERT_EQ(rig.Sim("answer 5"), "ok");
  EXPECT_TRUE(rig.WaitDigits(1, "0350.0 0350.0"));
  EXPECT_EQ(StoredRole(rig, 120481), RADIO_ADF1);
}

TEST_F(SingleRadio, IdentifyStepsEvery500Milliseconds) {
  ASSERT_TRUE(rig.Start("2=5005"));
  ASSERT_TRUE(WaitMenu("NAV Radio Configuration Menu"));
  ASSERT_TRUE(rig.WaitDigits(2, "----   ----"));
  ASSERT_EQ(rig.Sim("remove"), "ok");
  EXPECT_TRUE(rig.WaitDigits(2, ""));
  std::vector<long long> times;
  Commands texts;
  for (const std::string& line : rig.PanelsAll("log times")) {
    // "LOG <seq> <ms> B2:7SEGMENT:1:<text>"
    std::istringstream words(line);
    std::string kind, sequence;
    long long ms = 0;
    if (!(words >> kind >> sequence) || kind != "LOG") continue;
    words.get();
    if (words.peek() == '<') words.ignore(2);  // "<=<ms>": arrived no later than
    if (!(words >> ms)) continue;
    const std::string command = line.substr(line.find("B2:"));
    if (command.rfind("B2:7SEGMENT:1:", 0) != 0) continue;
    times.push_back(ms);
    texts.push_back(command.substr(14));
  }
  ASSERT_GE(texts.size(), 5u);
  const Commands first{"-         -", "--       --", "---     ---", "----   ----"};
  EXPECT_EQ(Commands(texts.begin(), texts.begin() + 4), first);
  EXPECT_EQ(texts.back(), kBlank12);
  for (std::size_t i = 1; i + 1 < times.size(); ++i) {
    // Measures the pattern's specified 500 ms step, with room for a busy machine.
    EXPECT_GE(times[i] - times[i - 1], 450) << i;
    EXPECT_LE(times[i] - times[i - 1], 700) << i;
  }
}

TEST_F(SingleRadio, TimedOutMenuStopsThePatternAndLeavesTheRadioUnassigned) {
  ASSERT_TRUE(rig.Start("2=5006"));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  ASSERT_TRUE(rig.WaitDigits(2, "--       --"));
  const std::size_t mark = rig.LogMark();
  ASSERT_EQ(rig.Sim("timeout"), "ok");
  ASSERT_TRUE(test_support::WaitFor([&] { return rig.CountLog(mark, "Menu timed out.\n") == 1; }, 5s));
  D* device = Device(2);
  EXPECT_FALSE(device->IsIdentifying());
  EXPECT_EQ(device->ConfiguringConnector(), -1);
  EXPECT_TRUE(rig.WaitDigits(2, ""));
  const Commands sent = rig.Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "B2:7SEGMENT:1:" + kBlank12);
  EXPECT_EQ(MenusShown(), 0u);
  EXPECT_EQ(StoredRole(rig, 220486), -1);
  // A late answer finds no radio waiting.
  rig.Dispatch(MenuResult(203, 0));
  EXPECT_EQ(StoredRole(rig, 220486), -1);
  EXPECT_EQ(rig.Sent(), Commands{});
}

TEST_F(SingleRadio, DisplayedAfterReplacedKeepsOneIdentifyThread) {
  ASSERT_TRUE(rig.Start("2=5006"));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  ASSERT_TRUE(test_support::WaitFor([&] { return Device(2)->IsIdentifying(); }, 5s));
  // The first thread's own line may trail the flag; the mark goes after it.
  ASSERT_TRUE(test_support::WaitFor([&] { return rig.CountLog(0, "Thread started for board 2\n") == 1; }, 5s));
  const std::size_t threads = ThreadCount();
  const std::size_t mark = rig.LogMark();
  rig.Dispatch(MenuResult(203, SIMCONNECT_TEXT_RESULT_REPLACED));
  rig.Dispatch(MenuResult(203, SIMCONNECT_TEXT_RESULT_DISPLAYED));
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(rig.CountLog(mark, "Thread started for board 2\n"), 0);
}

TEST_F(SingleRadio, RemovingTheDeviceWhileIdentifyingJoinsTheThread) {
  // A sanitizer may add a helper thread of its own with the first thread the
  // process makes; make one first so that it is counted in `before`.
  std::thread([] {}).join();
  const std::size_t before = ThreadCount();
  ASSERT_TRUE(rig.Start("2=5006"));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  ASSERT_TRUE(rig.WaitDigits(2, "--       --"));
  const std::size_t running = ThreadCount();
  const auto removing = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.registry.RemoveAllDevices(), 1);
  // Measures a cadence: stopping does not wait out the pattern's 500 ms step.
  EXPECT_LT(std::chrono::steady_clock::now() - removing, 450ms);
  // The thread is joined, so no step can follow: the blank the removal wrote
  // after it is the last line for the board.
  EXPECT_LT(ThreadCount(), running);
  EXPECT_TRUE(rig.WaitDigits(2, ""));
  const Commands sent = rig.Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "B2:7SEGMENT:1:" + kBlank12);
  rig.Stop();
  EXPECT_LE(ThreadCount(), before);
}

TEST_F(SingleRadio, ReplacedBoardLosesItsPatternAndGetsItBackWhenAskedAgain) {
  ASSERT_TRUE(rig.Start("2=5006"));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  ASSERT_TRUE(test_support::WaitFor([&] { return Device(2)->IsIdentifying(); }, 5s));
  // The controller announces its boards again: the device keeps one entry and
  // one queued request for connector 2, and the menu comes back.
  ASSERT_EQ(rig.Panels("announce").rfind("ok", 0), 0u);
  ASSERT_TRUE(rig.module->WaitDiscoveries(2));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  ASSERT_TRUE(test_support::WaitFor([&] { return Device(2)->IsIdentifying(); }, 5s));
  EXPECT_TRUE(rig.WaitDigits(2, "--       --"));
  ASSERT_EQ(rig.Sim("answer 1"), "ok");
  EXPECT_TRUE(rig.WaitDigits(2, "118.00 118.02"));
  EXPECT_EQ(MenusShown(), 0u);  // asked once
}

// --- reset ------------------------------------------------------------------

TEST_F(SingleRadio, ConfirmedResetForgetsEverySingleRoleButKeepsTheMultiComChannels) {
  // Besides the boards in the controller: a single radio and a multi-COM panel
  // that are unplugged today, a transponder and a key that names no board.
  ASSERT_TRUE(rig.Start("1=5002,2=5006",
                        "[Board]\n220486=0\n120482=4\n; kept comment\n720485=4\n620481=2\n520482=6\n"
                        "420483=1\nnotakey=3\n[LastStandby]\n2=350\n"));
  ASSERT_TRUE(rig.WaitDigits(2, "118.00 118.02"));
  ASSERT_TRUE(rig.WaitDigits(1, "124.850121.500"));
  ASSERT_EQ(rig.Sim("wait addon Reset SINGLE Radio Assignments").rfind("ok ", 0), 0u);
  ASSERT_EQ(rig.Sim("select \"Reset SINGLE Radio Assignments\"").rfind("ok ", 0), 0u);
  ASSERT_TRUE(WaitMenu("QVK-B737NG-SINGLE-E Device Reset Menu"));
  ASSERT_EQ(rig.Sim("answer 1"), "ok");
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  EXPECT_EQ(rig.IniText(),
            "[Board]\r\n120482=4\r\n; kept comment\r\n520482=6\r\n420483=1\r\nnotakey=3\r\n[LastStandby]\r\n2=350\r\n");
  EXPECT_TRUE(rig.WaitDigits(2, "-         -"));
  // The multi-COM panel goes on showing COM2 and tuning it.
  EXPECT_TRUE(rig.WaitDigits(1, "124.850121.500"));
  ASSERT_TRUE(rig.Click(1, 1));
  EXPECT_TRUE(rig.WaitSimEvent("COM2_RADIO_SWAP"));
  ASSERT_EQ(rig.Sim("answer 2"), "ok");
  EXPECT_TRUE(rig.WaitDigits(2, "121.50 124.85"));
  EXPECT_EQ(StoredRole(rig, 220486), 1);
}

TEST_F(SingleRadio, DeclinedResetChangesNothing) {
  const std::string ini = "[Board]\n220486=0\n";
  ASSERT_TRUE(rig.Start("2=5006", ini));
  ASSERT_TRUE(rig.WaitDigits(2, "118.00 118.02"));
  ASSERT_EQ(rig.Sim("wait addon Reset SINGLE Radio Assignments").rfind("ok ", 0), 0u);
  rig.Sent();
  const std::size_t mark = rig.LogMark();
  ASSERT_EQ(rig.Sim("select \"Reset SINGLE Radio Assignments\"").rfind("ok ", 0), 0u);
  ASSERT_TRUE(WaitMenu("QVK-B737NG-SINGLE-E Device Reset Menu"));
  ASSERT_EQ(rig.Sim("answer 2"), "ok");
  ASSERT_TRUE(test_support::WaitFor([&] { return rig.CountLog(mark, "Leaving radio config alone.\n") == 1; }, 5s));
  EXPECT_EQ(rig.IniText(), ini);
  EXPECT_EQ(rig.Sent(), Commands{});
  EXPECT_EQ(MenusShown(), 0u);
}

TEST_F(SingleRadio, ResetAfterATimedOutMenuAsksForEveryRadio) {
  // The ADF radio is assigned; the COMM radio's menu times out and stays listed.
  ASSERT_TRUE(rig.Start("2=5006,4=5007", "[Board]\n420487=2\n"));
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  ASSERT_EQ(rig.Sim("timeout"), "ok");
  ASSERT_TRUE(test_support::WaitFor([&] { return Device(2)->ConfiguringConnector() == -1; }, 5s));
  ASSERT_EQ(rig.Sim("select \"Reset SINGLE Radio Assignments\"").rfind("ok ", 0), 0u);
  ASSERT_TRUE(WaitMenu("QVK-B737NG-SINGLE-E Device Reset Menu"));
  ASSERT_EQ(rig.Sim("answer 1"), "ok");
  ASSERT_TRUE(WaitMenu("COMM Radio Configuration Menu"));
  ASSERT_EQ(rig.Sim("answer 1"), "ok");
  // Each radio is asked for once, the ADF radio too.
  ASSERT_TRUE(WaitMenu("ADF Radio Configuration Menu"));
  ASSERT_EQ(rig.Sim("answer 2"), "ok");
  EXPECT_TRUE(rig.WaitDigits(4, "0410.0 0410.0"));
  EXPECT_EQ(StoredRole(rig, 220486), RADIO_COM1);
  EXPECT_EQ(StoredRole(rig, 420487), RADIO_ADF2);
  EXPECT_TRUE(test_support::WaitFor([&] { return MenusShown() == 0; }, 5s));
}

}  // namespace
}  // namespace device_tests

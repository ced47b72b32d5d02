// The single radios end to end: the COMM, NAV and ADF radios of the default
// layout (connectors 2, 3 and 4) asked for through the stand-in's menus, then
// showing and tuning the stand-in's radios, across a program restart and a
// reset of their assignments.
#include "e2e/program_fixture.h"

namespace e2e {
namespace {

class SingleRadiosTest : public ProgramFixture {
 protected:
  void ExpectDigits(int connector, const std::string& digits) {
    EXPECT_EQ(Panels("wait 5000 digits " + std::to_string(connector) + " \"" + digits + "\""),
              "ok digits \"" + digits + "\"")
        << "connector " << connector;
  }
  void ExpectMenu(const std::string& title) {
    const std::string answer = Sim("wait menu " + title);
    EXPECT_NE(answer.find("\"" + title + "\""), std::string::npos) << answer;
  }
  void Work(const std::string& command) { EXPECT_EQ(Panels(command).rfind("ok sent", 0), 0u) << command; }
  std::string LastStandby(int role) {
    return platform::GetPrivateProfileString("LastStandby", std::to_string(role), "", 30, Ini());
  }
  int StoredRole(int settingKey) {
    return platform::GetPrivateProfileInt("Board", std::to_string(settingKey), -1, Ini());
  }
};

// On a simulator without menus (here the stand-in playing the 2020 one, over
// the protocol the program negotiates) each radio is asked for on its panel:
// the pattern moves, the knob shows the roles on the window, transfer takes
// the one shown, and the radio mirrors its simulator radio from then on.
TEST_F(SingleRadiosTest, WithoutMenusEachRadioIsAssignedOnItsPanel) {
  StartSimulator(0, {"--as", "msfs2020"});
  StartPanels();
  Configure({{"SimConnectProtocol", "auto"}});
  StartProgram();
  ASSERT_TRUE(WaitLog("Simulator: KittyHawk over protocol 5: no menus"));
  ASSERT_EQ(Sim("sim start"), "ok running");
  ASSERT_EQ(Panels("wait 10000 client"), "ok client connected");

  const struct {
    int connector;
    const char* second;  // the role one more step up shows
    const char* shown;   // its frequencies
    int settingKey;
    int role;
  } radios[] = {
      {2, "COM2", "124.85 121.50", 220486, 1},
      {3, "NAV2", "109.10 116.80", 320485, 5},
      {4, "ADF2", "0410.0 0410.0", 420487, 3},  // the ADF standby starts at the active
  };
  for (const auto& radio : radios) {
    SCOPED_TRACE(radio.connector);
    ExpectDigits(radio.connector, "---     ---");
    Work("turn " + std::to_string(radio.connector) + " 1 2");
    ExpectDigits(radio.connector, radio.second);
    Work("click " + std::to_string(radio.connector) + " 1");
    ExpectDigits(radio.connector, radio.shown);
    EXPECT_EQ(StoredRole(radio.settingKey), radio.role);
  }
  EXPECT_EQ(Sim("menus"), "ok 0");
  ASSERT_EQ(Sim("set \"COM STANDBY FREQUENCY:2\" 122.8 MHz"), "ok 122.8");
  ExpectDigits(2, "124.85 122.80");
}

TEST_F(SingleRadiosTest, AskedForInTurnThenMirrorAndTuneTheirRadios) {
  StartAll();

  // One radio at a time, each showing the moving dashes while it is asked for.
  const struct {
    int connector;
    const char* menu;
    const char* shown;  // after choosing item 1
  } radios[] = {
      {2, "COMM Radio Configuration Menu", "118.00 118.02"},
      {3, "NAV Radio Configuration Menu", "110.50 113.90"},
      {4, "ADF Radio Configuration Menu", "0350.0 0350.0"},
  };
  for (const auto& radio : radios) {
    SCOPED_TRACE(radio.menu);
    ExpectMenu(radio.menu);
    ExpectDigits(radio.connector, "--       --");
    ExpectDigits(radio.connector, "---     ---");
    ASSERT_EQ(Sim("answer 1"), "ok");
    ExpectDigits(radio.connector, radio.shown);
  }
  EXPECT_EQ(StoredRole(220486), 0);
  EXPECT_EQ(StoredRole(320485), 4);
  EXPECT_EQ(StoredRole(420487), 2);
  EXPECT_EQ(Sim("menus"), "ok 0");

  // Transfers swap each radio on its panel.
  Work("click 2 1");
  ExpectDigits(2, "118.02 118.00");
  Work("click 3 1");
  ExpectDigits(3, "113.90 110.50");
  Work("turn 4 1 5");  // ADF standby up 0.5 kHz: the device's own
  ExpectDigits(4, "0350.0 0350.5");
  Work("click 4 1");
  EXPECT_EQ(Sim("wait event ADF_COMPLETE_SET " + std::to_string(0x03505000)).rfind("ok ", 0), 0u);
  ExpectDigits(4, "0350.5 0350.0");
  EXPECT_EQ(LastStandby(2), "350");

  // Restarted, the program knows the roles and the ADF standby it had.
  program->Signal(SIGTERM);
  ASSERT_TRUE(program->Wait(20s).has_value());
  const std::size_t discoveries = LogCount("Checking if any radio needs configuration\n");
  StartProgram();
  ASSERT_TRUE(test_support::WaitFor(
      [&] { return LogCount("Checking if any radio needs configuration\n") > discoveries; }, 20s));
  ExpectDigits(2, "118.02 118.00");
  ExpectDigits(3, "113.90 110.50");
  ExpectDigits(4, "0350.5 0350.0");
  EXPECT_EQ(Sim("menus"), "ok 0");

  // A confirmed reset asks for every radio again.
  ASSERT_EQ(Sim("wait addon Reset SINGLE Radio Assignments").rfind("ok ", 0), 0u);
  ASSERT_EQ(Sim("select \"Reset SINGLE Radio Assignments\"").rfind("ok ", 0), 0u);
  ExpectMenu("QVK-B737NG-SINGLE-E Device Reset Menu");
  ASSERT_EQ(Sim("answer 1"), "ok");
  ExpectMenu("COMM Radio Configuration Menu");
  ExpectDigits(2, "--       --");
  EXPECT_EQ(StoredRole(220486), -1);
  ASSERT_EQ(Sim("answer 2"), "ok");  // COM2 this time
  ExpectDigits(2, "124.85 121.50");
  ExpectMenu("NAV Radio Configuration Menu");
}

}  // namespace
}  // namespace e2e

// The program against the stand-in playing the newer simulators, over the
// protocol it negotiates: every panel of the default layout, the single
// radios assigned on their panels, 8.33 kHz channels shown and tuned in both
// spacing modes, and the transponder state set by the mode rotary.
#include "e2e/program_fixture.h"

namespace e2e {
namespace {

struct Newer {
  const char* persona;
  const char* logged;  // the log line of the simulator the program found
};

class NewerSimulatorTest : public ProgramFixture, public testing::WithParamInterface<Newer> {
 protected:
  void ExpectDigits(int connector, const std::string& digits) {
    EXPECT_EQ(Panels("wait 5000 digits " + std::to_string(connector) + " \"" + digits + "\""),
              "ok digits \"" + digits + "\"")
        << "connector " << connector;
  }
  void Work(const std::string& command) { EXPECT_EQ(Panels(command).rfind("ok sent", 0), 0u) << command; }
  // Both devices with COM radios (multi-COM, single radios) have been told.
  void WaitSpacing(const std::string& mode) {
    const std::string line = "COM1 tunes by " + mode + "\n";
    EXPECT_TRUE(test_support::WaitFor([&] { return LogCount(line) == 2; }, 5s)) << line;
  }
  void ExpectSet(const std::string& variable, const std::string& value) {
    EXPECT_EQ(Sim("wait var \"" + variable + "\" " + value), "ok " + value) << variable;
  }

  // Simulator, panels and program up; each single radio assigned on its own
  // panel (one knob step shows the first role of its list, transfer takes it).
  void StartAndAssign() {
    StartSimulator(0, {"--as", GetParam().persona});
    StartPanels();
    Configure({{"SimConnectProtocol", "auto"}});
    StartProgram();
    ASSERT_TRUE(WaitLog(GetParam().logged));
    ASSERT_EQ(Sim("sim start"), "ok running");
    ASSERT_EQ(Panels("wait 10000 client"), "ok client connected");
    const struct {
      int connector;
      const char* shown;
    } radios[] = {{2, "118.00 118.02"}, {3, "110.50 113.90"}, {4, "0350.0 0350.0"}};
    for (const auto& radio : radios) {
      SCOPED_TRACE(radio.connector);
      ExpectDigits(radio.connector, "---     ---");
      Work("turn " + std::to_string(radio.connector) + " 1 1");
      Work("click " + std::to_string(radio.connector) + " 1");
      ExpectDigits(radio.connector, radio.shown);
    }
  }
};

TEST_P(NewerSimulatorTest, EveryPanelMirrorsAndTunes833kHzChannels) {
  StartAndAssign();
  ExpectDigits(1, "118.000118.025");
  ExpectDigits(5, "1200");

  // An 8.33 kHz channel set in the simulator, on the multi-COM and the single COM.
  ASSERT_EQ(Sim("set \"COM SPACING MODE:1\" 1"), "ok 1");
  WaitSpacing("8.33 kHz channels");
  ASSERT_EQ(Sim("set \"COM STANDBY FREQUENCY:1\" 118.005 MHz"), "ok 118.005");
  ExpectDigits(1, "118.000118.005");
  ExpectDigits(2, "118.00 18.005");

  // The fraction knobs step through the channel names: .005 .010 .015 .025 ...
  for (const char* shown : {"118.000118.010", "118.000118.015", "118.000118.025"}) {
    Work("turn 1 1 1");
    ExpectDigits(1, shown);
  }
  EXPECT_EQ(Sim("wait event COM_STBY_RADIO_SET_HZ 118015000").rfind("ok ", 0), 0u);
  Work("turn 2 1 1");
  ExpectDigits(2, "118.00 18.030");
  ExpectDigits(1, "118.000118.030");

  // In 25 kHz mode by 25 kHz, from the grid.
  ASSERT_EQ(Sim("set \"COM SPACING MODE:1\" 0"), "ok 0");
  WaitSpacing("25 kHz");
  Work("turn 2 1 1");
  ExpectDigits(2, "118.00 118.05");
  Work("turn 1 1 -1");
  ExpectDigits(1, "118.000118.025");
  Work("turn 1 1 -2");
  ExpectDigits(1, "118.000118.975");
  ExpectDigits(2, "118.00 118.97");

  // The other radios mirror as before.
  ASSERT_EQ(Sim("set \"NAV STANDBY FREQUENCY:1\" 112.3 MHz"), "ok 112.3");
  ExpectDigits(3, "110.50 112.30");
  ASSERT_EQ(Sim("set \"ADF ACTIVE FREQUENCY:1\" 410 Khz"), "ok 410");
  ExpectDigits(4, "0410.0 0350.0");
  ASSERT_EQ(Sim("set TRANSPONDER CODE:1 0x7000"), "ok 0x7000");
  ExpectDigits(5, "7000");
}

TEST_P(NewerSimulatorTest, TheModeRotarySetsTheTransponderState) {
  StartAndAssign();
  // The switch report at start told the program where the rotary stands: STBY.
  ExpectSet("TRANSPONDER STATE:1", "1");
  const struct {
    int switchNumber;
    const char* state;
  } positions[] = {{19, "4"}, {18, "3"}, {20, "4"}, {17, "1"}, {21, "4"}};
  for (const auto& position : positions) {
    SCOPED_TRACE(position.switchNumber);
    Work("press 5 " + std::to_string(position.switchNumber));
    ExpectSet("TRANSPONDER STATE:1", position.state);
    // The panel's own event still goes out, for aircraft that listen to it.
    EXPECT_EQ(Sim("wait event QVK-XPNDR.Mode " + std::to_string(position.switchNumber - 16)).rfind("ok ", 0), 0u);
  }
  Work("click 5 10");
  ExpectSet("TRANSPONDER IDENT:1", "1");
  EXPECT_EQ(Sim("wait event QVK-XPNDR.Ident 1").rfind("ok ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Personas, NewerSimulatorTest,
                         testing::Values(Newer{"msfs2020", "Simulator: KittyHawk over protocol 5"},
                                         Newer{"msfs2024", "Simulator: SunRise over protocol 6"}),
                         [](const testing::TestParamInfo<Newer>& info) { return std::string(info.param.persona); });

}  // namespace
}  // namespace e2e

// The program's controller link: discovery, reload from the add-on menu, About.
#include "e2e/program_fixture.h"

namespace e2e {
namespace {

class ControllerLinkTest : public ProgramFixture {};

TEST_F(ControllerLinkTest, DiscoveryMapsKnownBoardsAndLogsTheRest) {
  StartAll("1=5002,3=5002,5=5008");
  std::string log = Log();
  for (int connector : {2, 4, 6, 7, 8}) {
    EXPECT_NE(log.find("No board in connector " + std::to_string(connector) + "\n"), std::string::npos);
  }
  EXPECT_NE(log.find("Processing board: 5002:"), std::string::npos);
  EXPECT_NE(log.find("No modules available for this board type 5008\n"), std::string::npos);
  EXPECT_EQ(LogCount("Found our device module, adding this board\n"), 2u);

  // One device serves both multi-COM panels.
  ASSERT_EQ(Sim("select \"About...\""), "ok 1 3");
  EXPECT_EQ(
      Sim("wait text \"loaded drivers\""),
      "ok \"Zelnora Ethernet Radios driver v1.2.5.0 - Connected\\n\\t1 loaded drivers\\n\\t3 connected board(s).\"");
}

TEST_F(ControllerLinkTest, AboutWithoutControllerSaysNotConnected) {
  StartSimulator();
  Configure();
  StartProgram();
  ASSERT_EQ(Sim("wait clients 1"), "ok 1");
  ASSERT_EQ(Sim("wait addon About..."), "ok 1 3");
  ASSERT_EQ(Sim("select \"About...\""), "ok 1 3");
  EXPECT_EQ(Sim("wait text \"loaded drivers\""),
            "ok \"Zelnora Ethernet Radios driver v1.2.5.0 - Not connected\\n\\t0 loaded drivers\\n\\t0 connected "
            "board(s).\"");
}

TEST_F(ControllerLinkTest, InputsDuringDiscoveryAreIgnored) {
  StartAll("1=5002");
  ASSERT_EQ(Panels("raw STATE=2"), "ok sent STATE=2");
  ASSERT_TRUE(WaitLog("State changed to: 2\n"));
  Panels("click 1 4");
  ASSERT_TRUE(WaitLog("Switch received, however we are currently ignorning them...\n"));
  Panels("announce");  // a second state 4 without a close
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 2; }));
  EXPECT_EQ(LogCount("Found our device module, adding this board\n"), 2u);
  EXPECT_EQ(test_support::ReadFile(Ini()).find("120482=4"), std::string::npos);
}

TEST_F(ControllerLinkTest, ReloadFromTheMenuRebuildsEverything) {
  StartAll();
  ASSERT_EQ(Sim("select \"Reload controller\""), "ok 1 2");
  EXPECT_EQ(Sim("wait text Reloading"), "ok \"Reloading controller......\"");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 2; }));
  EXPECT_EQ(Panels("wait 10000 client"), "ok client connected");
  EXPECT_TRUE(LogHas("Reload Zelnora Ethernet Controller choosen"));
  // Reloading again while the first reload's boards are in use.
  ASSERT_EQ(Sim("select \"Reload controller\""), "ok 1 2");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 3; }));
}

TEST_F(ControllerLinkTest, SimStartWithAConnectedControllerStartsNoSecondConnection) {
  StartAll();
  // The first start may have been learnt from the state request instead of
  // the event, when it came before the program's subscription.
  const std::size_t starts = LogCount("Sim Start");
  ASSERT_EQ(Panels("log clear"), "ok cleared");
  ASSERT_EQ(Sim("sim stop"), "ok stopped");
  ASSERT_EQ(Sim("sim start"), "ok running");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Sim Start") > starts; }));
  // A fence: the program handles the simulator's messages in order, so once
  // About answers, the start was handled; a frequency change then reaches the
  // panels through whatever connection the program has by then.
  ASSERT_EQ(Sim("select \"About...\""), "ok 1 3");
  EXPECT_NE(Sim("wait text \"loaded drivers\"").find(" - Connected\\n"), std::string::npos);
  ASSERT_EQ(Sim("set \"COM ACTIVE FREQUENCY:1\" 121.5 MHz"), "ok 121.5");
  EXPECT_EQ(Panels("wait 5000 digits 1 121.500118.025"), "ok digits \"121.500118.025\"");
  EXPECT_EQ(LogCount("Checking if any radio needs configuration\n"), 1u);
  EXPECT_EQ(Panels("status").rfind("ok client 127.0.0.1", 0), 0u);
}

// A panel swapped for another kind in the same connector, on the same
// connection: the old device lets go of the connector, so nothing writes
// through the board the controller replaced and inputs reach the new device.
TEST_F(ControllerLinkTest, HotSwappedPanelLeavesItsOldDevice) {
  StartAll("1=5002,2=5002");
  ASSERT_EQ(Panels("plug 2 5003"), "ok plugged 2 5003 Transponder");
  ASSERT_EQ(Panels("announce"), "ok announced 2 boards");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 2; }));

  // A frequency update, the avionics, an input and a reload all still work.
  ASSERT_EQ(Sim("set \"COM ACTIVE FREQUENCY:1\" 121.5 MHz"), "ok 121.5");
  EXPECT_EQ(Panels("wait 5000 digits 1 121.500118.025"), "ok digits \"121.500118.025\"");
  ASSERT_EQ(Sim("set \"AVIONICS MASTER SWITCH\" 0"), "ok 0");
  EXPECT_EQ(Panels("wait 5000 digits 1 "), "ok digits \"\"");
  ASSERT_EQ(Sim("set \"AVIONICS MASTER SWITCH\" 1"), "ok 1");
  EXPECT_EQ(Panels("wait 5000 digits 1 121.500118.025"), "ok digits \"121.500118.025\"");
  Panels("click 2 4");  // keypad 3 on the transponder; a channel selector on a multi-COM panel
  ASSERT_TRUE(WaitLog("State changed to: 4\n"));
  ASSERT_EQ(Sim("select \"Reload controller\""), "ok 1 2");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 3; }));
  EXPECT_EQ(test_support::ReadFile(Ini()).find("220482=4"), std::string::npos);
}

// A board announced again without the state lines: until a discovery hands it
// to a device, its inputs reach nobody (the mapped device served the old board).
TEST_F(ControllerLinkTest, InputsFromAnUndiscoveredReplacementReachNoDevice) {
  StartAll("1=5002,2=5002");
  ASSERT_EQ(Panels("plug 2 5003"), "ok plugged 2 5003 Transponder");
  ASSERT_EQ(Panels("raw BOARD=2:5003:Transponder:x"), "ok sent BOARD=2:5003:Transponder:x");
  ASSERT_EQ(Panels("log clear"), "ok cleared");
  Panels("click 2 4");
  Panels("click 1 4");  // the other panel's selector, to know the first click was handled
  EXPECT_EQ(Panels("wait 5000 led 1 10 on"), "ok led on");
  EXPECT_EQ(test_support::ReadFile(Ini()).find("220482=4"), std::string::npos);
  EXPECT_NE(test_support::ReadFile(Ini()).find("120482=4"), std::string::npos);
}

// The controller refuses the connection: About does not claim it is connected.
TEST_F(ControllerLinkTest, RefusedConnectionIsNotConnected) {
  StartSimulator();
  Configure({{"Hostname", "127.0.0.1"}, {"Port", std::to_string(UnusedPort())}});
  StartProgram();
  ASSERT_EQ(Sim("wait addon About..."), "ok 1 3");
  ASSERT_EQ(Sim("sim start"), "ok running");
  ASSERT_TRUE(WaitLog("Zelnora Controller connected callback.  Code 10061\n"));
  ASSERT_EQ(Sim("select \"About...\""), "ok 1 3");
  EXPECT_EQ(Sim("wait text \"loaded drivers\""),
            "ok \"Zelnora Ethernet Radios driver v1.2.5.0 - Not connected\\n\\t0 loaded drivers\\n\\t0 connected "
            "board(s).\"");
}

// A controller that refuses every attempt: with ShowMsgNoControllers the user
// sees why once, not again with each attempt of the same outage; without it,
// never.
TEST_F(ControllerLinkTest, RefusedControllerShowsOneRedTextPerOutage) {
  StartSimulator();
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "ShowMsgNoControllers=1" : "ShowMsgNoControllers=0");
    Configure({{"Hostname", "127.0.0.1"},
               {"Port", std::to_string(UnusedPort())},
               {"ShowMsgNoControllers", show ? "1" : "0"}});
    StartProgram();
    ASSERT_EQ(Sim("wait clients 1"), "ok 1");
    ASSERT_EQ(Sim("wait addon About...").rfind("ok ", 0), 0u);
    ASSERT_EQ(Sim("sim start"), "ok running");
    // The second attempt of this run's outage has failed as well (the log
    // goes on from the run before).
    const std::size_t secondFailures = show ? 2 : 1;
    ASSERT_TRUE(test_support::WaitFor(
        [&] { return LogCount("Controller connection failed (10061), trying again in 4000 ms\n") == secondFailures; }));
    std::string texts;
    std::size_t count = 0;
    for (const std::string& line : sim->Control().Command("texts")) {
      texts += line + "\n";
      if (line.find("\"Error connecting to Zelnora Ethernet Controller\\n10061: ") != std::string::npos) ++count;
    }
    EXPECT_EQ(count, show ? 1u : 0u) << texts;
    program->Signal(SIGTERM);
    ASSERT_TRUE(program->Wait(20s).has_value());
    program.reset();
    ASSERT_EQ(Sim("wait clients 0"), "ok 0");
  }
}

// Connection errors the user sees in the simulator, by what is configured.
TEST_F(ControllerLinkTest, ConnectErrorsNameTheirCause) {
  struct Case {
    std::string hostname;
    std::string port;
    std::string shown;
  };
  const Case cases[] = {
      {"127.0.0.1", "70000", "10022: The port 70000 is outside 1 to 65535."},
      {"127.0.0.1", "-5", "10022: The port -5 is outside 1 to 65535."},
      {"127.0.0.1", "abc", "10022: The port \\\"abc\\\" is not a number."},
      {"no-such-controller.invalid", "10346", "11001: "},
  };
  StartSimulator();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostname + ":" + c.port);
    Configure({{"Hostname", c.hostname}, {"Port", c.port}});
    StartProgram();
    ASSERT_EQ(Sim("wait clients 1"), "ok 1");
    ASSERT_EQ(Sim("wait addon About...").rfind("ok ", 0), 0u);
    ASSERT_EQ(Sim("sim start"), "ok running");
    EXPECT_EQ(Sim("wait text \"" + c.shown + "\"")
                  .rfind("ok \"Error connecting to Zelnora Ethernet Controller\\n" + c.shown, 0),
              0u);
    program->Signal(SIGTERM);
    ASSERT_TRUE(program->Wait(20s).has_value());
    program.reset();
    ASSERT_EQ(Sim("wait clients 0"), "ok 0");
  }
}

TEST_F(ControllerLinkTest, ConfigurationCannotBeShownHeadless) {
  StartAll();
  ASSERT_EQ(Sim("select \"Configuration...\""), "ok 1 5");
  EXPECT_EQ(Sim("wait text \"Unable to launch\""),
            "ok \"Unable to launch configuration screen inside Flight Simulator X.\\nPlease set Hostname and Port "
            "in the [Config] section of " +
                Ini() + "\"");
  EXPECT_TRUE(LogHas("Unable to detect FSX Main windows.\n"));
}

// The controller drops the link: the program connects again by itself, after
// the first pause of its backoff, and discovers the boards anew.
TEST_F(ControllerLinkTest, DroppedControllerLinkComesBackWithItsBoards) {
  StartAll("1=5002");
  ASSERT_EQ(Panels("disconnect"), "ok disconnected");
  EXPECT_EQ(Sim("wait text \"Controller lost\""),
            "ok \"Connection to the Zelnora Ethernet Controller lost. Reconnecting...\"");
  ASSERT_EQ(Panels("wait 10000 client"), "ok client connected");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 2; }));
  EXPECT_EQ(Sim("wait text \"connected again\""), "ok \"Zelnora Ethernet Controller connected again.\"");
  ASSERT_EQ(Sim("events clear"), "ok");
  Panels("click 1 1");  // transfer
  EXPECT_EQ(Sim("wait event COM_STBY_RADIO_SWAP").rfind("ok ", 0), 0u);
}

// The controller is killed and comes back on the same port a little later:
// the attempts in between fail, and one after it is back succeeds.
TEST_F(ControllerLinkTest, ControllerRestartedOnTheSamePortIsFoundAgain) {
  StartAll("1=5002");
  const unsigned short port = panels->Port();
  panels->GetProcess().Signal(SIGKILL);
  ASSERT_TRUE(panels->GetProcess().Wait(10s).has_value());
  ASSERT_TRUE(WaitLog("Controller connection lost, trying again in 2000 ms\n"));
  ASSERT_TRUE(WaitLog("trying again in 4000 ms\n", 10s));

  panels = std::make_unique<StandIn>(
      ZEL_PANELS_BINARY,
      std::vector<std::string>{"--port", std::to_string(port), "--control-port", "0", "--layout", "1=5002"}, dir.Path(),
      "panels", "controller");
  ASSERT_TRUE(panels->Ready());
  ASSERT_EQ(Panels("wait 20000 client"), "ok client connected");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 2; }, 10s));
  EXPECT_EQ(Sim("texts").find("Error connecting"), std::string::npos) << "one red text per outage";
}

TEST_F(ControllerLinkTest, ReconnectionCanBeTurnedOff) {
  StartSimulator();
  StartPanels("1=5002");
  Configure({{"ReconnectController", "0"}});
  StartProgram();
  ASSERT_EQ(Sim("wait clients 1"), "ok 1");
  ASSERT_EQ(Sim("wait addon About..."), "ok 1 3");
  ASSERT_EQ(Sim("sim start"), "ok running");
  ASSERT_EQ(Panels("wait 10000 client"), "ok client connected");
  ASSERT_EQ(Panels("disconnect"), "ok disconnected");
  // Longer than the first pause of the backoff.
  EXPECT_EQ(Panels("wait 3000 client").rfind("error timeout", 0), 0u);
  EXPECT_FALSE(LogHas("trying again"));
}

}  // namespace
}  // namespace e2e

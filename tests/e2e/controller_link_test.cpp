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
  EXPECT_EQ(Sim("wait text \"loaded drivers\""),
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
  ASSERT_EQ(Panels("raw STATE=2"), "OK sent STATE=2");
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
  EXPECT_EQ(Panels("wait 10000 client"), "OK client connected");
  EXPECT_TRUE(LogHas("Reload Zelnora Ethernet Controller choosen"));
  // Reloading again while the first reload's boards are in use.
  ASSERT_EQ(Sim("select \"Reload controller\""), "ok 1 2");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 3; }));
}

TEST_F(ControllerLinkTest, SimStartWithAConnectedControllerStartsNoSecondConnection) {
  StartAll();
  ASSERT_EQ(Panels("log clear"), "OK cleared");
  ASSERT_EQ(Sim("sim stop"), "ok stopped");
  ASSERT_EQ(Sim("sim start"), "ok running");
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Sim Start") >= 2; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(LogCount("Checking if any radio needs configuration\n"), 1u);
  EXPECT_EQ(Panels("status").rfind("OK client 127.0.0.1", 0), 0u);
}

TEST_F(ControllerLinkTest, ConfigurationCannotBeShownHeadless) {
  StartAll();
  ASSERT_EQ(Sim("select \"Configuration...\""), "ok 1 5");
  EXPECT_EQ(Sim("wait text \"Unable to launch\""),
            "ok \"Unable to launch configuration screen inside Flight Simulator X.\\nPlease use the Zelnora "
            "Ethernet Configuration application\"");
  EXPECT_TRUE(LogHas("Unable to detect FSX Main windows.\n"));
}

}  // namespace
}  // namespace e2e

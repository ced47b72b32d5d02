// The settings dialog in a real window: chosen from the simulator's add-on
// menu, filled in from the keyboard, and followed by a connection to the
// controller it names.
#include "program_fixture.h"
#include "test_support/read_file.h"
#include "test_support/xvfb.h"

namespace e2e {
namespace {

// Whether the process has the windows' toolkit mapped.
bool MapsToolkit(const Process& process) {
  return test_support::ReadFile("/proc/" + std::to_string(process.Pid()) + "/maps").find("libfltk") !=
         std::string::npos;
}

class SettingsDialogTest : public ProgramFixture {
 protected:
  void SetUp() override {
    if (!test_support::VirtualDisplay::Available()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup.sh)";
    display = std::make_unique<test_support::VirtualDisplay>();
    ASSERT_FALSE(display->Display().empty()) << "Xvfb did not start";
    programEnvironment = {{"DISPLAY", display->Display()}, {"ZEL_UI", "desktop"}};
  }

  std::unique_ptr<test_support::VirtualDisplay> display;
};

TEST_F(SettingsDialogTest, ConfirmedDialogConnectsToTheControllerItNames) {
  StartAll();
  StandIn other(ZEL_PANELS_BINARY, {"--port", "0", "--control-port", "0"}, dir.Path(), "other-panels", "controller");
  ASSERT_TRUE(other.Ready());

  ASSERT_EQ(Sim("select \"Configuration...\""), "ok 1 5");
  ASSERT_TRUE(display->FocusWindow("Settings..."));
  EXPECT_TRUE(MapsToolkit(*program));
  ASSERT_TRUE(display->Xdotool("key --delay 20 Tab"));  // the host stays, the port is selected
  ASSERT_TRUE(display->Xdotool("type --delay 20 " + std::to_string(other.Port())));
  ASSERT_TRUE(display->Xdotool("key --delay 20 Return"));

  EXPECT_EQ(other.Control().Final("wait 10000 client"), "ok client connected");
  EXPECT_EQ(platform::GetPrivateProfileInt("Config", "Port", 0, Ini()), other.Port());
  EXPECT_EQ(platform::GetPrivateProfileString("Config", "Hostname", "", 260, Ini()), "127.0.0.1");
  EXPECT_FALSE(display->HasWindow("Settings..."));
}

// Test tries what is typed on a connection of its own: the program's link stays
// as it is (the controller serves one client, so a second one would have
// replaced it), and nothing is stored.
TEST_F(SettingsDialogTest, TestTriesTheTypedControllerWithoutStoringOrDisturbingTheLink) {
  StartAll();
  StandIn other(ZEL_PANELS_BINARY, {"--port", "0", "--control-port", "0"}, dir.Path(), "other-panels", "controller");
  ASSERT_TRUE(other.Ready());
  // "ok client <address> ...": the program's end of the link.
  auto linkClient = [&] {
    const std::string status = Panels("status");
    return status.substr(0, status.find(" boards"));
  };
  const std::string linkBefore = linkClient();
  const std::string port = std::to_string(panels->Port());
  const std::string otherPort = std::to_string(other.Port());

  ASSERT_EQ(Sim("select \"Configuration...\""), "ok 1 5");
  ASSERT_TRUE(display->FocusWindow("Settings..."));
  // First the controller in use, which is answered from the link itself.
  ASSERT_TRUE(display->Xdotool("key --delay 20 ctrl+a"));
  ASSERT_TRUE(display->Xdotool("type --delay 20 127.0.0.1"));
  ASSERT_TRUE(display->Xdotool("key --delay 20 Tab"));
  ASSERT_TRUE(display->Xdotool("type --delay 20 " + port));
  ASSERT_TRUE(display->Xdotool("key --delay 20 alt+t"));
  EXPECT_TRUE(WaitLog("Test of 127.0.0.1 port " + port +
                      ": Connected: the program is using this controller now.\nThe controller announced 5 boards: "
                      "multi-COM panel (connector 1), COMM radio (connector 2), NAV radio (connector 3), ADF radio "
                      "(connector 4), transponder (connector 5).\n"));
  // Then another one, and a port where nothing listens.
  const std::string refusing = std::to_string(UnusedPort());
  for (const std::string& tried : {otherPort, refusing}) {
    ASSERT_TRUE(display->FocusWindow("Settings..."));
    ASSERT_TRUE(display->Xdotool("key --delay 20 shift+Tab Tab"));  // the port, selected
    ASSERT_TRUE(display->Xdotool("type --delay 20 " + tried));
    // The button takes a new test once the last one has ended.
    EXPECT_TRUE(test_support::WaitFor([&] {
      display->Xdotool("key --delay 20 alt+t");
      return WaitLog("Test of 127.0.0.1 port " + tried + ": ", 1s);
    })) << tried;
  }
  EXPECT_TRUE(LogHas("Test of 127.0.0.1 port " + otherPort + ": Connected to 127.0.0.1 port " + otherPort +
                     ".\nThe controller announced 5 boards: multi-COM panel (connector 1)"));
  EXPECT_TRUE(LogHas("Test of 127.0.0.1 port " + refusing +
                     ": Refused: nothing at 127.0.0.1 accepts connections on port " + refusing + ".\n"));
  EXPECT_EQ(other.Control().Final("wait 10000 noclient"), "ok no client");  // the trial hung up
  EXPECT_EQ(other.Control().Final("malformed"), "ok 0");
  ASSERT_TRUE(display->FocusWindow("Settings..."));
  ASSERT_TRUE(display->Xdotool("key --delay 20 Escape"));
  EXPECT_TRUE(test_support::WaitFor([&] { return !display->HasWindow("Settings..."); }));

  EXPECT_EQ(linkClient(), linkBefore);
  EXPECT_EQ(LogCount("Zelnora Controller connected callback"), 1u);
  EXPECT_EQ(platform::GetPrivateProfileInt("Config", "Port", 0, Ini()), panels->Port());
}

// The toolkit and the X libraries cost memory a program without windows has
// no use for.
TEST_F(SettingsDialogTest, HeadlessProgramLeavesTheToolkitUnloaded) {
  programEnvironment["ZEL_UI"] = "headless";
  StartAll();
  EXPECT_FALSE(MapsToolkit(*program));
}

}  // namespace
}  // namespace e2e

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

// The toolkit and the X libraries cost memory a program without windows has
// no use for.
TEST_F(SettingsDialogTest, HeadlessProgramLeavesTheToolkitUnloaded) {
  programEnvironment["ZEL_UI"] = "headless";
  StartAll();
  EXPECT_FALSE(MapsToolkit(*program));
}

}  // namespace
}  // namespace e2e

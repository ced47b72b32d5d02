// -Settings: the settings dialog in a process of its own, beside the real
// program running against the stand-ins. The dialog is scripted and the run
// is made in this process (with the program's data and runtime folders), so
// that what the "user" enters is exact; the running program is told through
// its settings event as by the real switch.
#include <stdlib.h>

#include "app/ZelnoraEthernetRadiosApp.h"
#include "e2e/program_fixture.h"
#include "test_support/scripted_ui.h"

namespace e2e {
namespace {

class SettingsSwitchTest : public ProgramFixture {
 protected:
  // Runs -Settings here, where the dialog gives `entry` on OK; returns the exit status.
  int RunSettings(test_support::ScriptedUi& ui) {
    ::setenv("APPDATA", dir.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    CZelnoraEthernetRadiosApp app({"-Settings"}, ui, [] { return true; });
    app.InitInstance();
    return app.ExitStatus();
  }
  dialogs::SettingsValues Stored() const {
    dialogs::SettingsValues values;
    values.hostname = "127.0.0.1";
    values.port = panels->Port();
    values.debug = true;
    values.showMsgNoControllers = true;
    return values;
  }
  void ExpectMenu(const std::string& title) {
    const std::string answer = Sim("wait menu " + title);
    EXPECT_NE(answer.find("\"" + title + "\""), std::string::npos) << answer;
  }
};

// A new port from -Settings: the running program drops its controller and
// connects to the one on the new port.
TEST_F(SettingsSwitchTest, NewPortMovesTheRunningProgramToIt) {
  StartAll();
  StandIn other(ZEL_PANELS_BINARY, {"--port", "0", "--control-port", "0"}, dir.Path(), "other-panels", "controller");
  ASSERT_TRUE(other.Ready());

  test_support::ScriptedUi ui;
  ui.dialogResult = dialogs::DialogResult::Ok;
  ui.dialogEntry = Stored();
  ui.dialogEntry.port = other.Port();
  EXPECT_EQ(RunSettings(ui), 0);

  const auto shown = ui.DialogsShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].hostname, "127.0.0.1");
  EXPECT_EQ(shown[0].port, panels->Port());
  EXPECT_TRUE(shown[0].testConnection);
  EXPECT_EQ(other.Control().Final("wait 10000 client"), "ok client connected");
  EXPECT_EQ(Panels("wait 10000 noclient"), "ok no client");
  EXPECT_EQ(platform::GetPrivateProfileInt("Config", "Port", 0, Ini()), other.Port());
  EXPECT_TRUE(WaitLog("Settings stored by -Settings; reading them again\n"));
}

// Cancel stores nothing and leaves the running program's link alone; flags
// changed without a new host or port leave it alone too.
TEST_F(SettingsSwitchTest, CancelAndFlagsKeepTheControllerLink) {
  StartAll();
  test_support::ScriptedUi ui;
  EXPECT_EQ(RunSettings(ui), 0);
  ui.dialogResult = dialogs::DialogResult::Ok;
  ui.dialogEntry = Stored();
  ui.dialogEntry.exitOnConnectError = true;
  EXPECT_EQ(RunSettings(ui), 0);
  ASSERT_TRUE(WaitLog("Settings stored by -Settings; reading them again\n"));
  EXPECT_EQ(platform::GetPrivateProfileInt("Config", "ExitOnConnectError", 0, Ini()), 1);
  // An About through the simulator's menu fences the program's dispatch
  // thread: the settings were taken before it.
  ASSERT_EQ(Sim("select \"About...\"").rfind("ok ", 0), 0u);
  ASSERT_TRUE(WaitLog("About: "));
  EXPECT_EQ(LogCount("Zelnora Controller connected callback"), 1u);
  EXPECT_EQ(Panels("status").rfind("ok client", 0), 0u);
}

// "Reset radio assignments" and OK in -Settings: the running program forgets
// every single radio's role and asks for each again, keeping its link.
TEST_F(SettingsSwitchTest, ResetHasTheRunningProgramAskForTheRadiosAgain) {
  StartAll();
  for (const char* menu :
       {"COMM Radio Configuration Menu", "NAV Radio Configuration Menu", "ADF Radio Configuration Menu"}) {
    ExpectMenu(menu);
    ASSERT_EQ(Sim("answer 1"), "ok");
  }
  ASSERT_TRUE(test_support::WaitFor([&] { return Sim("menus") == "ok 0"; }));
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "220486", -1, Ini()), 0);
  // The program stores the last role after the menu is gone; the file is
  // written whole, so this test writes only once that is done.
  ASSERT_TRUE(test_support::WaitFor([&] { return platform::GetPrivateProfileInt("Board", "420487", -1, Ini()) == 2; }));
  ASSERT_TRUE(platform::WritePrivateProfileString("Board", "120482", "3", Ini()));  // a multi-COM channel stays

  test_support::ScriptedUi ui;
  ui.dialogResult = dialogs::DialogResult::Ok;
  ui.dialogEntry = Stored();
  ui.dialogEntry.resetRadioAssignments = true;
  EXPECT_EQ(RunSettings(ui), 0);

  ExpectMenu("COMM Radio Configuration Menu");
  EXPECT_EQ(Panels("wait 5000 digits 2 \"---     ---\""), "ok digits \"---     ---\"");
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "220486", -1, Ini()), -1);
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "320485", -1, Ini()), -1);
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "120482", -1, Ini()), 3);
  EXPECT_EQ(platform::GetPrivateProfileString("Config", "ResetRadioAssignments", "gone", 10, Ini()), "gone");
  EXPECT_EQ(LogCount("Zelnora Controller connected callback"), 1u);
}

// A reset stored while no program runs is carried out when one starts.
TEST_F(SettingsSwitchTest, ResetWithoutRunningProgramIsDoneAtTheNextStart) {
  StartSimulator();
  StartPanels();
  Configure();
  ASSERT_TRUE(platform::WritePrivateProfileString("Board", "220486", "1", Ini()));
  test_support::ScriptedUi ui;
  ui.dialogResult = dialogs::DialogResult::Ok;
  ui.dialogEntry = Stored();
  ui.dialogEntry.resetRadioAssignments = true;
  EXPECT_EQ(RunSettings(ui), 0);
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "220486", -1, Ini()), 1);  // only asked for

  StartProgram();
  ASSERT_EQ(Sim("wait clients 1"), "ok 1");
  ASSERT_EQ(Sim("sim start"), "ok running");
  ExpectMenu("COMM Radio Configuration Menu");
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "220486", -1, Ini()), -1);
  EXPECT_EQ(platform::GetPrivateProfileString("Config", "ResetRadioAssignments", "gone", 10, Ini()), "gone");
}

// Without a desktop the real program says where the settings are and fails.
TEST_F(SettingsSwitchTest, WithoutDesktopSaysWhereTheSettingsAreAndFails) {
  Process::Options options;
  options.arguments = {"-Settings"};
  options.environment = {
      {"APPDATA", dir.Path()}, {"HOME", dir.Path()}, {"XDG_RUNTIME_DIR", dir.Path()}, {"ZEL_UI", "headless"}};
  options.errorFile = dir.File("settings.err");
  Process run(ZEL_APP_BINARY, options);
  const auto status = run.Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  const std::string said = test_support::ReadFile(dir.File("settings.err"));
  EXPECT_NE(said.find("Zelnora Ethernet Radios: the settings dialog needs a desktop"), std::string::npos) << said;
  EXPECT_NE(said.find(Ini()), std::string::npos) << said;
  EXPECT_NE(said.find("[Config]: Hostname and Port"), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e

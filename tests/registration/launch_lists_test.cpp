/*
 * Tests the layer that registers a program in the launch list of every installed simulator.
 * RegisterInLaunchLists and UnregisterFromLaunchLists find installed simulators through the
 * registry of a fake prefix and build one CLaunchDocument per simulator. They load, edit and save
 * all of them as a unit, so a load, encode or save failure leaves every list as it was. Each run
 * reports one line per known simulator through the context's callback and logs those lines too.
 * LoadAll, AddAll, RemoveAll and SaveAll are also checked on their own.
 */
#include "registration/LaunchLists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "log/ModuleLog.h"
#include "platform/simulator_environment.h"
#include "test_support/fake_wine_prefix.h"
#include "test_support/process.h"
#include "test_support/scripted_ui.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::FakeWinePrefix;
using Hive = FakeWinePrefix::Hive;

constexpr char kName[] = "Zelnora Ethernet Radios";
// Registry keys whose SetupPath value marks a simulator as installed. Wow6432Node is where a
// 32-bit installer writes on 64-bit Windows.
const std::string kFsxWow = "SOFTWARE\\Wow6432Node\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";
const std::string kP3dV4 = "SOFTWARE\\Lockheed Martin\\Prepar3D v4";
const std::string kP3dV2Wow = "SOFTWARE\\Wow6432Node\\Lockheed Martin\\Prepar3D v2";

// An existing list in Windows-1252 with a single-byte letter in a comment, a name and a path. It
// shows that foreign bytes survive registration.
const std::string kOtherList =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
    "<SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
    "\t<!-- caf\xe9 -->\n"
    "\t<Launch.Addon>\n\t\t<Name>Caf\xe9</Name>\n\t\t<Path>C:\\caf\xe9.exe</Path>\n\t</Launch.Addon>\n"
    "</SimBase.Document>\n";

// The report of a run: one line per simulator the system knows, what was done
// with the ones found.
std::vector<std::string> Report(const std::map<std::string, std::string>& found) {
  std::vector<std::string> lines;
  // Walks SimulatorKind values 1 to 13 in order, the order the report must follow. A kind absent
  // from found is reported as not found.
  for (int kind = 1; kind <= 13; ++kind) {
    const std::string name = SimulatorName(static_cast<SimulatorKind>(kind));
    const auto it = found.find(name);
    lines.push_back(name + (it == found.end() ? ": not found" : ": found, " + it->second));
  }
  return lines;
}

// Adds the closing line that some runs end with.
std::vector<std::string> Report(const std::map<std::string, std::string>& found, const std::string& last) {
  std::vector<std::string> lines = Report(found);
  lines.push_back(last);
  return lines;
}

// A 64-bit prefix with FSX (32-bit installer) and Prepar3D v4 (64-bit) installed.
class LaunchListsTest : public ::testing::Test {
 protected:
  // prefix(true) gives a 64-bit prefix. The registry is written in the constructor, so it exists
  // before any registration runs. The folder on drive C holds the program whose path the entries
  // get.
  LaunchListsTest() : prefix(true), environment(prefix.Folder()) {
    prefix.Add(Hive::Machine, kFsxWow, "SetupPath", FakeWinePrefix::String("C:\\FSX"))
        .Add(Hive::Machine, kP3dV4, "SetupPath", FakeWinePrefix::String("C:\\P3Dv4"));
    prefix.Write();
    fs::create_directories(prefix.DriveC() + "/Zelnora");
  }

  // FsxList() lies under the per-user application-data folder, P3dList() under the machine-wide
  // program-data folder. The report names these paths.
  std::string FsxList() const { return prefix.AppDataFolder() + "/Microsoft/FSX/EXE.XML"; }
  std::string P3dList() const { return prefix.ProgramDataFolder() + "/Lockheed Martin/Prepar3D v4/EXE.XML"; }
  static void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  static std::string Read(const std::string& path) { return test_support::ReadFile(path); }

  RegistrationContext Context() {
    return RegistrationContext{environment, prefix.DriveC() + "/Zelnora/radios.exe",
                               [this](const std::string& line) { report.push_back(line); }, log, ui};
  }

  FakeWinePrefix prefix;
  platform::SimulatorEnvironment environment;
  CModuleLog log;
  test_support::ScriptedUi ui;
  std::vector<std::string> report;
};

// With one list present and one missing, the entry is appended before the root end tag in both
// lists. Only the list that already existed gets a backup, and each simulator is reported as added
// to its path.
TEST_F(LaunchListsTest, RegisterEntersTheProgramInEveryInstalledSimulatorsList) {
  Write(FsxList(), kOtherList);
  ASSERT_EQ(RegisterInLaunchLists(kName, Context()), kRegistrationDone);

  const std::string entry =
      "\t<Launch.Addon>\n"
      "\t\t<Name>Zelnora Ethernet Radios</Name>\n"
      "\t\t<Disabled>False</Disabled>\n"
      "\t\t<ManualLoad>False</ManualLoad>\n"
      "\t\t<CommandLine></CommandLine>\n"
      "\t\t<Path>C:\\Zelnora\\radios.exe</Path>\n"
      "\t</Launch.Addon>\n";
  const std::string newList = CLaunchDocument::kNewFileText;
  const std::string closing = "</SimBase.Document>\n";
  // Splicing the entry in front of the closing line shows that every other byte of the existing
  // list survived.
  EXPECT_EQ(Read(FsxList()), kOtherList.substr(0, kOtherList.size() - closing.size()) + entry + closing);
  EXPECT_EQ(Read(FsxList() + ".bak"), kOtherList);
  EXPECT_EQ(Read(P3dList()), newList.substr(0, newList.size() - closing.size()) + entry + closing);
  EXPECT_FALSE(fs::exists(P3dList() + ".bak"));  // there was nothing to keep
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(report,
            Report({{"Flight Simulator X", "added to " + FsxList()}, {"Prepar3D v4", "added to " + P3dList()}}));
}

// With the log enabled, each of the 26 report lines, 13 per run, must appear in the log file after
// "] " and end with CR LF.
TEST_F(LaunchListsTest, EveryReportedLineIsLoggedToo) {
  test_support::TempDir logDir;
  log.SetPath(logDir.File("radios.log"));
  log.Enable();
  ASSERT_EQ(RegisterInLaunchLists(kName, Context()), kRegistrationDone);
  ASSERT_EQ(UnregisterFromLaunchLists(kName, Context()), kRegistrationDone);
  const std::string logged = Read(logDir.File("radios.log"));
  ASSERT_EQ(report.size(), 26u);
  for (const std::string& line : report) EXPECT_NE(logged.find("] " + line + "\r\n"), std::string::npos) << line;
}

// Unregistering rewrites every list. The list without an entry is reported as such. Removing from
// a list that started new leaves exactly kNewFileText.
TEST_F(LaunchListsTest, UnregisterRemovesTheEntryAndWritesEveryList) {
  ASSERT_EQ(RegisterInLaunchLists(kName, Context()), kRegistrationDone);
  Write(FsxList(), kOtherList);  // FSX's list lost our entry meanwhile
  report.clear();
  ASSERT_EQ(UnregisterFromLaunchLists(kName, Context()), kRegistrationDone);
  EXPECT_EQ(Read(FsxList()), kOtherList);
  EXPECT_EQ(Read(P3dList()), CLaunchDocument::kNewFileText);
  EXPECT_EQ(report,
            Report({{"Flight Simulator X", "no entry in " + FsxList()}, {"Prepar3D v4", "removed from " + P3dList()}}));
}

// With only the v2 key written, the lists for v2, v3 and v4 are all created holding kNewFileText
// and no entry. No unversioned folder is made.
TEST_F(LaunchListsTest, UnregisterCreatesMissingListsWithoutAnEntry) {
  FakeWinePrefix onlyV2;
  onlyV2.Add(Hive::Machine, "SOFTWARE\\Lockheed Martin\\Prepar3D v2", "SetupPath", FakeWinePrefix::String("C:\\P"));
  onlyV2.Write();
  const platform::SimulatorEnvironment v2Environment(onlyV2.Folder());
  ASSERT_EQ(UnregisterFromLaunchLists(
                kName, RegistrationContext{v2Environment, "/bin/true", [](const std::string&) {}, log, ui}),
            kRegistrationDone);
  // Prepar3D v2 makes v3 and v4 count as installed too.
  for (const std::string& list : {onlyV2.AppDataFolder() + "/Lockheed Martin/Prepar3D v2/EXE.XML",
                                  onlyV2.ProgramDataFolder() + "/Lockheed Martin/Prepar3D v3/EXE.XML",
                                  onlyV2.ProgramDataFolder() + "/Lockheed Martin/Prepar3D v4/EXE.XML"}) {
    EXPECT_EQ(Read(list), CLaunchDocument::kNewFileText) << list;
  }
  EXPECT_FALSE(fs::exists(onlyV2.AppDataFolder() + "/Lockheed Martin/Prepar3D"));
}

// A list that cannot be parsed stops both registering and unregistering before any save. The good
// list keeps its bytes and gets no backup. One box names the broken list's line, with that
// simulator's caption. Every simulator is reported as not changed, and then the closing line
// follows.
TEST_F(LaunchListsTest, ABrokenListStopsTheWholeRun) {
  const std::string broken = "<?xml version=\"1.0\"?>\n<SimBase.Document>\n\t<Launch.Addon>\n</SimBase.Document>\n";
  Write(FsxList(), kOtherList);
  Write(P3dList(), broken);
  for (bool registering : {true, false}) {
    test_support::ScriptedUi boxes;
    RegistrationContext context = Context();
    const int status =
        registering ? RegisterInLaunchLists(
                          kName, RegistrationContext{environment, context.programPath, context.report, log, boxes})
                    : UnregisterFromLaunchLists(
                          kName, RegistrationContext{environment, context.programPath, context.report, log, boxes});
    EXPECT_EQ(status, kRegistrationFailed);
    EXPECT_EQ(Read(FsxList()), kOtherList);
    EXPECT_EQ(Read(P3dList()), broken);
    EXPECT_FALSE(fs::exists(FsxList() + ".bak"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("Error loading EXE.XML at line 4\n", 0), 0u) << boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[0].caption, "SimConnect Module Update - Prepar3D v4");
  }
  EXPECT_EQ(report.back(), "No launch list was changed.");
  report.resize(report.size() / 2);  // both runs report the same
  EXPECT_EQ(report,
            Report({{"Flight Simulator X", FsxList() + " not changed"}, {"Prepar3D v4", P3dList() + " not changed"}},
                   "No launch list was changed."));
}

// The blocked backup of the second list fails the whole run. The first list still holds its old
// content, and no temporary file with ".new." in its name remains in its folder.
TEST_F(LaunchListsTest, ASaveFailureInOneListChangesNoList) {
  Write(FsxList(), kOtherList);
  Write(P3dList(), kOtherList);
  fs::create_directories(P3dList() + ".bak/blocked");
  EXPECT_EQ(RegisterInLaunchLists(kName, Context()), kRegistrationFailed);
  EXPECT_EQ(Read(FsxList()), kOtherList);
  EXPECT_EQ(Read(P3dList()), kOtherList);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text.rfind("Unable to save " + P3dList() + "\n", 0), 0u) << ui.Boxes()[0].text;
  EXPECT_EQ(ui.Boxes()[0].caption, "SimConnect Module Update - Prepar3D v4");
  for (const auto& entry : fs::directory_iterator(fs::path(FsxList()).parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".new."), std::string::npos) << entry.path();
  }
}

// The program path holds a character the list's encoding cannot hold, so AddEntry fails and the
// run stops before any save. The existing list is untouched and the missing one is not created. A
// single box, captioned with the module name, tells the user to start the module by hand.
TEST_F(LaunchListsTest, AnEntryThatCannotBeWrittenChangesNoListAndSaysSo) {
  Write(FsxList(), kOtherList);
  RegistrationContext context = Context();
  context.programPath = prefix.DriveC() + "/\xe6\x97\xa5/radios.exe";  // no such letter in Windows-1252
  EXPECT_EQ(RegisterInLaunchLists(kName, context), kRegistrationFailed);
  EXPECT_EQ(Read(FsxList()), kOtherList);
  EXPECT_FALSE(fs::exists(P3dList()));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text,
            "Unable to add this module to the SimConnect file.  You will need to start the module manually.");
  EXPECT_EQ(ui.Boxes()[0].caption, kName);
  EXPECT_EQ(ui.Boxes()[0].icon, dialogs::MessageIcon::Error);
}

// An empty prefix yields 13 not-found lines and a closing line naming the prefix folder, once per
// run. Both calls return done, show no box and create neither data folder.
TEST_F(LaunchListsTest, NothingInstalledChangesNothingAndSaysWhere) {
  FakeWinePrefix empty;
  const platform::SimulatorEnvironment emptyEnvironment(empty.Folder());
  const RegistrationContext context{emptyEnvironment, "/bin/true",
                                    [this](const std::string& line) { report.push_back(line); }, log, ui};
  EXPECT_EQ(RegisterInLaunchLists(kName, context), kRegistrationDone);
  EXPECT_EQ(UnregisterFromLaunchLists(kName, context), kRegistrationDone);
  EXPECT_TRUE(ui.Boxes().empty());
  const std::vector<std::string> run =
      Report({}, "No simulator is installed in the Wine prefix " + empty.Folder() + ". Nothing was changed.");
  std::vector<std::string> twice = run;
  twice.insert(twice.end(), run.begin(), run.end());
  EXPECT_EQ(report, twice);
  EXPECT_FALSE(fs::exists(empty.AppDataFolder()));
  EXPECT_FALSE(fs::exists(empty.ProgramDataFolder()));
}

// Each helper returns false on an empty document list, so an empty list never counts as success.
TEST_F(LaunchListsTest, ListOperationsOverAnEmptyListFail) {
  LaunchDocumentList none;
  EXPECT_FALSE(LoadAll(none));
  EXPECT_FALSE(AddAll(none, kName, "C:\\x.exe", false, false));
  EXPECT_FALSE(RemoveAll(none, kName));
  EXPECT_FALSE(SaveAll(none));
}

// LoadAll keeps loading after the first failure, so each broken list gets its own box. The
// documents come in the order the assertions below check.
TEST_F(LaunchListsTest, LoadAllVisitsEveryDocumentAfterAFailure) {
  Write(FsxList(), "<broken");
  Write(P3dList(), "<also broken");
  LaunchDocumentList documents = BuildLaunchDocumentList(environment, ui);
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0]->Location().kind, SimulatorKind::FlightSimulatorX);
  EXPECT_EQ(documents[1]->Location().kind, SimulatorKind::Prepar3Dv4);
  EXPECT_FALSE(LoadAll(documents));
  EXPECT_EQ(ui.Boxes().size(), 2u);
}

}  // namespace

// The real program started as a user would start it, in a data folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/profile.h"
#include "test_support/process.h"
#include "test_support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using test_support::Process;

// Each test gets its own TempDir as home, app-data and runtime folder, so every test begins as a
// first start with no settings, log or instance lock left by another test.
class AppInstanceTest : public ::testing::Test {
 protected:
  // Every folder the program may look in for settings or its runtime files points into the temp
  // folder. Standard error is always captured to stderr.txt, which the help test reads back.
  Process::Options Options(std::vector<std::string> arguments = {}) {
    Process::Options o;
    o.arguments = std::move(arguments);
    o.environment = {{"APPDATA", dir.Path()},
                     {"HOME", dir.Path()},
                     {"XDG_RUNTIME_DIR", dir.Path()},
                     {"WINEPREFIX", dir.File("no-prefix")},
                     {"ZEL_UI", "headless"}};
    o.workingFolder = dir.Path();
    o.errorFile = dir.File("stderr.txt");
    return o;
  }
  // The program writes its settings and log here. Tests treat this folder's absence as proof that
  // nothing was started.
  std::string DataFolder() const { return dir.Path() + "/Halvardi Limited/SimConnect Modules"; }
  std::string Ini() const { return DataFolder() + "/Zelnora Ethernet Radios.ini"; }
  std::string LogFile() const { return DataFolder() + "/Zelnora Ethernet Radios.log"; }
  std::string Log() const { return test_support::ReadTextFile(LogFile()); }
  // The level of the log line whose message starts with `message`.
  std::string LevelOfLogLine(const std::string& message) const {
    const std::string log = Log();
    const auto at = log.find("] " + message);
    if (at == std::string::npos) return "(no line)";
    // This finds the start of the matching line. When no newline comes before the match, the line
    // is the log's first and starts at 0.
    const auto begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    // The offset is 8 date characters plus a space plus 8 time characters plus a space, so 18. The
    // one character after that is the level.
    return log.substr(begin + 18, 1);  // after "MM/DD/YY HH:MM:SS "
  }
  // The settings file is written before the program starts, so the program reads Debug=1 and keeps
  // a log. A failing ASSERT here ends only this helper, not the calling test.
  void EnableDebug() {
    std::filesystem::create_directories(DataFolder());
    ASSERT_TRUE(platform::WritePrivateProfileString("Config", "Debug", "1", Ini()));
  }

  // This is owned for the fixture's lifetime. Options, DataFolder and the tests build all their
  // paths from it.
  test_support::TempDir dir;
};

// -UnregisterFSx lets the program exit by itself, with status 0 within 20 s. With Debug=0 written
// as a default, no log file may appear.
TEST_F(AppInstanceTest, FirstStartWritesDefaultsAndNoLog) {
  Process app(ZEL_APP_BINARY, Options({"-UnregisterFSx"}));
  ASSERT_EQ(app.Wait(20s), 0);
  // The file must match exactly, byte for byte: four lines with CRLF endings, keys in this order.
  EXPECT_EQ(test_support::ReadFile(Ini()), "[Config]\r\nDebug=0\r\nExitOnConnectError=0\r\nShowMsgNoControllers=0\r\n");
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(AppInstanceTest, DebugLogHasHeaderAndVersion) {
  EnableDebug();
  Process app(ZEL_APP_BINARY, Options({"/registerfsx", "-UnregisterFSx"}));
  ASSERT_EQ(app.Wait(20s), 0);
  std::string log = Log();
  EXPECT_NE(log.find("[               Disclosure] * File Version: 1.2.5.0"), std::string::npos);
  EXPECT_NE(log.find("Version: 1.2.5.0"), std::string::npos);
  EXPECT_NE(log.find("Register detected"), std::string::npos);
  EXPECT_EQ(log.find("Unregister detected"), std::string::npos);  // registration wins
  // A registration run ends before taking the single-instance mutex.
  EXPECT_EQ(log.find("Creating mutex"), std::string::npos);
}

TEST_F(AppInstanceTest, SecondInstanceEndsAtOnceFirstRunsUntilTerminated) {
  EnableDebug();
  Process first(ZEL_APP_BINARY, Options());
  // Logged once the run thread took over Ctrl+C and SIGTERM; before, a signal ends the program outright.
  ASSERT_TRUE(test_support::WaitFor([&] { return Log().find("Opening SimConnect\n") != std::string::npos; }));

  // This starts only after the first reached its run thread, so the first already holds the
  // instance lock.
  Process second(ZEL_APP_BINARY, Options());
  ASSERT_EQ(second.Wait(20s), 0);
  EXPECT_NE(Log().find("Mutex exists closing this instance...\n"), std::string::npos);
  // Wait(0ms) returns no value while the process is still running, so the first must outlive the
  // second.
  EXPECT_FALSE(first.Wait(0ms).has_value());

  // SIGTERM is handled by the run thread, which logs its closing line and exits with 0.
  first.Signal(SIGTERM);
  ASSERT_EQ(first.Wait(20s), 0);
  EXPECT_NE(Log().find("Closing thread and exiting...\n"), std::string::npos);
}

// A second start from a terminal says why it ends at once, naming the first.
TEST_F(AppInstanceTest, SecondInstanceFromATerminalNamesTheFirst) {
  EnableDebug();
  Process first(ZEL_APP_BINARY, Options());
  // Logged once the run thread took over Ctrl+C and SIGTERM; before, a signal ends the program outright.
  ASSERT_TRUE(test_support::WaitFor([&] { return Log().find("Opening SimConnect\n") != std::string::npos; }));

  Process::Options options = Options();
  // This makes the second's standard error a terminal, so its text is read through TerminalText
  // and not stderr.txt.
  options.errorTerminal = true;
  Process second(ZEL_APP_BINARY, options);
  ASSERT_EQ(second.Wait(20s), 0);
  const std::string said = "Another instance is running (pid " + std::to_string(first.Pid()) + "); this one ends.";
  // On the terminal, the line ends in CRLF.
  EXPECT_NE(second.TerminalText().find(said + "\r\n"), std::string::npos) << second.TerminalText();
  // The same message is also logged, with level 1.
  EXPECT_EQ(LevelOfLogLine(said), "1");

  first.Signal(SIGTERM);
  ASSERT_EQ(first.Wait(20s), 0);
}

TEST_F(AppInstanceTest, HelpVersionAndUnknownSwitchesEndAtOnce) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> out;  // each found on standard output
    std::vector<std::string> err;  // each found on standard error
  };
  const std::vector<std::string> usage = {
      "Usage: ZelnoraEthernetSimConnect [-RegisterFSx | -UnregisterFSx | -Settings | --help | "
      "--version]\n",
      "  -RegisterFSx ",
      "  -UnregisterFSx ",
      "  -Settings ",
      "  --help, -h, /? ",
      "  --version ",
      "/Halvardi Limited/SimConnect Modules/Zelnora Ethernet Radios.ini\n",
      "/Halvardi Limited/SimConnect Modules/Zelnora Ethernet Radios.log\n",
      "SimConnect.cfg, looked for in " + dir.Path()};
  // An unknown switch prints an error line followed by the full usage, all on standard error.
  std::vector<std::string> unknown = usage;
  unknown.insert(unknown.begin(), "ZelnoraEthernetSimConnect: unknown switch \"--bogus\"\n");
  const Case cases[] = {
      {{"--help"}, 0, usage, {}},
      {{"-h"}, 0, usage, {}},
      {{"/?"}, 0, usage, {}},
      {{"--version"}, 0, {"Zelnora Ethernet Radios 1.2.5.0\n"}, {}},
      {{"--bogus"}, 2, {}, unknown},
      {{"--help", "--bogus"}, 2, {}, unknown},
      {{"-RegisterFSx", "--bogus"}, 2, {}, unknown},  // nothing is registered
  };
  for (const auto& c : cases) {
    // The trace label is the first argument plus the second when present, for example "--help
    // --bogus".
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    Process::Options options = Options(c.arguments);
    // Each case overwrites stdout.txt, so only this run's output is checked.
    options.outputFile = dir.File("stdout.txt");
    Process app(ZEL_APP_BINARY, options);
    ASSERT_EQ(app.Wait(10s), c.status);
    const std::string out = test_support::ReadFile(dir.File("stdout.txt"));
    const std::string err = test_support::ReadFile(dir.File("stderr.txt"));
    for (const auto& text : c.out) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    for (const auto& text : c.err) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    // An empty expectation list means that stream must stay completely empty.
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    if (c.err.empty()) {
      EXPECT_EQ(err, "");
    }
    // Nothing was started: no settings written, no run.
    EXPECT_FALSE(std::filesystem::exists(DataFolder()));
  }
}

TEST_F(AppInstanceTest, OfSimultaneousStartsExactlyOneRuns) {
  EnableDebug();
  std::vector<std::unique_ptr<Process>> starts;
  // All four are launched without waiting, so they race for the instance lock.
  for (int i = 0; i < 4; ++i) starts.push_back(std::make_unique<Process>(ZEL_APP_BINARY, Options()));
  int ended = 0;
  for (auto& start : starts) {
    // Wait returns a value only for processes that ended within 3 s. The one holding the lock
    // keeps running and is not counted.
    if (auto status = start->Wait(3s)) {
      EXPECT_EQ(*status, 0);
      ++ended;
    }
  }
  EXPECT_EQ(ended, 3);
  std::string log = Log();
  std::size_t launched = 0;
  for (std::size_t at = log.find("Launching run thread"); at != std::string::npos;
       at = log.find("Launching run thread", at + 1))
    ++launched;
  EXPECT_EQ(launched, 1u);
}

// Another user could put a quit event there that ends the run, or take the
// instance lock.
TEST_F(AppInstanceTest, ARuntimeFolderOthersCanWriteToIsNotUsed) {
  EnableDebug();
  const std::string open = dir.File("open-runtime");
  const std::string temporary = dir.File("tmp");
  std::filesystem::create_directories(open);
  std::filesystem::create_directories(temporary);
  // perms::all gives everyone read, write and execute on the folder, mode 0777.
  std::filesystem::permissions(open, std::filesystem::perms::all);
  Process::Options options = Options();
  options.environment["XDG_RUNTIME_DIR"] = open;
  options.environment["TMPDIR"] = temporary;
  Process app(ZEL_APP_BINARY, options);
  // Logged once the run thread took over Ctrl+C and SIGTERM; before, a signal ends the program outright.
  ASSERT_TRUE(test_support::WaitFor([&] { return Log().find("Opening SimConnect\n") != std::string::npos; }));
  // Nothing may be created in the open folder.
  EXPECT_TRUE(std::filesystem::is_empty(open));
  // The runtime files go to a per-user subfolder of TMPDIR instead, named after the user id.
  EXPECT_FALSE(std::filesystem::is_empty(temporary + "/zelnora-" + std::to_string(::getuid())));
  app.Signal(SIGTERM);
  EXPECT_EQ(app.Wait(20s), 0);
}

TEST_F(AppInstanceTest, NoSafeRuntimeFolderEndsTheRunWithAReason) {
  EnableDebug();
  // The folder for the instance lock cannot be made inside a regular file.
  const std::string notAFolder = dir.File("plain-file");
  // This creates a regular file, so any folder under its path cannot be made.
  std::ofstream(notAFolder) << "x";
  Process::Options options = Options();
  // An empty XDG_RUNTIME_DIR leaves TMPDIR as the place the program tries.
  options.environment["XDG_RUNTIME_DIR"] = "";
  options.environment["TMPDIR"] = notAFolder;
  Process app(ZEL_APP_BINARY, options);
  // The program exits with status 1.
  ASSERT_EQ(app.Wait(10s), 1);
  // The same reason, naming the folder it tried under TMPDIR, must reach both standard error and
  // the log.
  const std::string reason = "Zelnora Ethernet Radios cannot start: The folder " + notAFolder + "/zelnora-";
  EXPECT_NE(test_support::ReadFile(dir.File("stderr.txt")).find(reason), std::string::npos);
  EXPECT_NE(Log().find(reason), std::string::npos);
  // The failure happens before any run thread is launched.
  EXPECT_EQ(Log().find("Launching run thread"), std::string::npos);
}

}  // namespace

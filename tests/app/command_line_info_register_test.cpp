/*
 * Checks, row by row, which flags the command-line parser sets on a fresh info object from a list
 * of arguments: the registration and settings switches in one test, and help, version and the
 * first unrecognised switch in the other. Each row builds a new object, parses the arguments, and
 * compares every flag, tagging any failure with the arguments joined by spaces.
 */
#include "app/CommandLineInfoRegister.h"

#include <gtest/gtest.h>

namespace {

// One row: the arguments as passed and the three flags expected after parsing them.
struct Case {
  std::vector<std::string> arguments;
  bool registerFSx;
  bool unregisterFSx;
  bool settings;
};

TEST(CommandLineTest, RegistrationAndSettingsSwitches) {
  // The rows show the rules kept: one leading '-' or '/' is stripped, the name must match whole
  // but in any case, bare words and longer or shorter names set nothing, and several switches may
  // be set together in any order.
  const Case cases[] = {
      {{}, false, false, false},
      {{"-RegisterFSx"}, true, false, false},
      {{"/registerfsx"}, true, false, false},
      {{"-REGISTERFSX"}, true, false, false},
      {{"/UnRegisterFsx"}, false, true, false},
      {{"RegisterFSx"}, false, false, false},    // a bare word is ignored
      {{"--RegisterFSx"}, false, false, false},  // only one prefix is stripped
      {{"-RegisterFSxx", "file.txt"}, false, false, false},
      {{"-UnregisterFSx", "-RegisterFSx"}, true, true, false},
      {{"-Settings"}, false, false, true},
      {{"/settings"}, false, false, true},
      {{"-SETTINGS"}, false, false, true},
      {{"Settings"}, false, false, false},
      {{"--Settings"}, false, false, false},
      {{"-Setting"}, false, false, false},
      {{"-Settings", "-RegisterFSx"}, true, false, true},
  };
  for (const auto& c : cases) {
    // A new object for each row, so no flag carries over from the row before.
    CCommandLineInfoRegister info;
    ParseCommandLine(c.arguments, info);
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    EXPECT_EQ(info.registerFSx, c.registerFSx) << joined;
    EXPECT_EQ(info.unregisterFSx, c.unregisterFSx) << joined;
    EXPECT_EQ(info.settings, c.settings) << joined;
    // The application name is the same for every row, whatever switches were parsed.
    EXPECT_EQ(info.appName, "Zelnora Ethernet Radios");
  }
}

TEST(CommandLineTest, HelpVersionAndUnknownSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
    bool version;
    std::optional<std::string> unknown;  // as typed
  };
  // Help is recognised as '--help', '-h', '/help', '/?' and '-?', but not as '-H'; version needs
  // '--version'. Only the first unrecognised switch is kept, exactly as typed, and a later
  // recognised switch still takes effect, as the '--verbose --help' row shows.
  const Case cases[] = {
      {{"--help"}, true, false, std::nullopt},
      {{"-h"}, true, false, std::nullopt},
      {{"/?"}, true, false, std::nullopt},
      {{"-?"}, true, false, std::nullopt},
      {{"/help"}, true, false, std::nullopt},
      {{"--version"}, false, true, std::nullopt},
      {{"-H"}, false, false, "-H"},
      {{"--RegisterFSx"}, false, false, "--RegisterFSx"},
      {{"-", "/x"}, false, false, "-"},                           // the first one is kept
      {{"file.txt", "RegisterFSx"}, false, false, std::nullopt},  // bare words are no switches
      {{"--verbose", "--help"}, true, false, "--verbose"},
      {{"--Settings"}, false, false, "--Settings"},
      {{"-Settingsx"}, false, false, "-Settingsx"},
  };
  for (const auto& c : cases) {
    CCommandLineInfoRegister info;
    ParseCommandLine(c.arguments, info);
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    EXPECT_EQ(info.showHelp, c.help) << joined;
    EXPECT_EQ(info.showVersion, c.version) << joined;
    EXPECT_EQ(info.unknownSwitch, c.unknown) << joined;
  }
}

}  // namespace

#include "app/CommandLineInfoRegister.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::vector<std::string> arguments;
  bool registerFSx;
  bool unregisterFSx;
};

TEST(CommandLineTest, RegistrationSwitches) {
  const Case cases[] = {
      {{}, false, false},
      {{"-RegisterFSx"}, true, false},
      {{"/registerfsx"}, true, false},
      {{"-REGISTERFSX"}, true, false},
      {{"/UnRegisterFsx"}, false, true},
      {{"RegisterFSx"}, false, false},    // a bare word is ignored
      {{"--RegisterFSx"}, false, false},  // only one prefix is stripped
      {{"-RegisterFSxx", "file.txt"}, false, false},
      {{"-UnregisterFSx", "-RegisterFSx"}, true, true},
  };
  for (const auto& c : cases) {
    CCommandLineInfoRegister info;
    ParseCommandLine(c.arguments, info);
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    EXPECT_EQ(info.registerFSx, c.registerFSx) << joined;
    EXPECT_EQ(info.unregisterFSx, c.unregisterFSx) << joined;
    EXPECT_EQ(info.appName, "Zelnora Ethernet Radios");
  }
}

}  // namespace

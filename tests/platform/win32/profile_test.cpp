// The profile functions are the platform's own: what they write is what any
// Windows program reads with GetPrivateProfileString, and back.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

#include <windows.h>

// Ours are the plain names, which the headers make macros.
#undef GetPrivateProfileInt
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef WritePrivateProfileSection

namespace {

class Win32Profile : public ::testing::Test {
 protected:
  std::string File() const { return dir.Path() + "\\settings.ini"; }
  test_support::TempDir dir;
};

TEST_F(Win32Profile, WritesAFileThatWindowsReads) {
  ASSERT_TRUE(platform::WritePrivateProfileString("Config", "Hostname", "zelnora-01", File()));
  ASSERT_TRUE(platform::WritePrivateProfileString("Config", "Port", "10346", File()));
  char value[64] = {};
  ::GetPrivateProfileStringA("config", "HOSTNAME", "", value, sizeof value, File().c_str());
  EXPECT_STREQ(value, "zelnora-01");
  EXPECT_EQ(::GetPrivateProfileIntA("Config", "Port", 0, File().c_str()), 10346u);
  EXPECT_EQ(test_support::ReadFile(File()), "[Config]\r\nHostname=zelnora-01\r\nPort=10346\r\n");
}

TEST_F(Win32Profile, ReadsWhatWindowsWrote) {
  ASSERT_TRUE(::WritePrivateProfileStringA("Board", "320482", "2", File().c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringA("Config", "Debug", "1", File().c_str()));
  EXPECT_EQ(platform::GetPrivateProfileInt("BOARD", "320482", -1, File()), 2);
  EXPECT_EQ(platform::GetPrivateProfileInt("Config", "Missing", -1, File()), -1);
  EXPECT_EQ(platform::GetPrivateProfileString("Config", "Debug", "x", 260, File()), "1");
  EXPECT_EQ(platform::GetPrivateProfileString("Config", "Missing", "fallback", 260, File()), "fallback");
  EXPECT_EQ(platform::GetPrivateProfileString("Config", "Missing", "fallback", 5, File()), "fall");
}

TEST_F(Win32Profile, SectionWriteReplacesItsKeysAndKeepsOthers) {
  std::ofstream(File(), std::ios::binary) << "[Board]\r\n100=1\r\n200=2\r\n[Config]\r\nDebug=1\r\n";
  ASSERT_TRUE(platform::WritePrivateProfileSection("Board", {"300=3"}, File()));
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "100", -1, File()), -1);
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "300", -1, File()), 3);
  EXPECT_EQ(platform::GetPrivateProfileInt("Config", "Debug", -1, File()), 1);
  ASSERT_TRUE(platform::WritePrivateProfileSection("Board", {}, File()));
  EXPECT_EQ(platform::GetPrivateProfileInt("Board", "300", -1, File()), -1);
  EXPECT_EQ(platform::GetPrivateProfileInt("Config", "Debug", -1, File()), 1);
}

}  // namespace

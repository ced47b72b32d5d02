/*
 * Checks the INI profile functions against the results the Win32 profile calls give, each test
 * working on a settings.ini in a fresh temporary folder held by the fixture. Tests write LF text
 * and read the file back byte for byte, so the expected strings show what a write changes. A write
 * turns every line end into CRLF, matches names case-blind after trimming, and keeps all other
 * lines. The last tests cover the file as a whole: symlink targets and permissions, leftover
 * temporary files named after the writing process, failed writes, and two threads writing at once.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

namespace {

using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileSection;
using platform::WritePrivateProfileString;

using test_support::ReadFile;

// The temporary stream truncates, writes and closes in one statement; binary mode keeps LF line
// ends as given, so tests can tell that reads accept LF and that writes produce CRLF.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ProfileTest : public ::testing::Test {
 protected:
  // Declared before ini so the folder exists when ini takes its path from it, since members are
  // initialized in declaration order.
  test_support::TempDir dir;
  std::string ini = dir.File("settings.ini");
};

struct IntCase {
  const char* content;  // nullptr: no file
  const char* section;
  const char* key;
  int expected;
};

// Expected values as the Win32 profile reader gives them.
TEST_F(ProfileTest, IntReadsLeadingNumberOrDefaultWhenMissingOrEmpty) {
  // The default -7 differs from 0 and -1, so a value that parses to 0 or a stored -1 can be told
  // apart from a fall back to the default. Wrapping example: 4294967306 is 2^32 + 10 and reads as
  // 10, and 4294967295 is 2^32 - 1 and reads as -1.
  const IntCase cases[] = {
      {nullptr, "Config", "Debug", -7},                                          // missing file
      {"[Config]\nPort=10\n", "Config", "Debug", -7},                            // missing key
      {"[Other]\nDebug=1\n", "Config", "Debug", -7},                             // key in another section
      {"[Config]\nDebug=-1\n", "Config", "Debug", -1},                           // stored -1 is read as such
      {"[Config]\nDebug=12abc\n", "Config", "Debug", 12},                        // leading number only
      {"[Config]\nDebug=abc\n", "Config", "Debug", 0},                           // no number at all
      {"[Config]\nDebug=\n", "Config", "Debug", -7},                             // empty value counts as missing
      {"[Config]\nDebug=  \n", "Config", "Debug", -7},                           // so does a blank one
      {"[Config]\nDebug = +42 \n", "Config", "Debug", 42},                       // blanks and sign
      {"[config]\r\nDEBUG=3\r\n", "CONFIG", "debug", 3},                         // case-blind, CRLF
      {"garbage line\n[Config\n[Config]\n=5\nDebug=2\n", "Config", "Debug", 2},  // bad lines skipped
      {"[Config]\nPort=0x10\n", "Config", "Port", 16},                           // hexadecimal
      {"[Config]\nPort=0X1fz\n", "Config", "Port", 31},                          // up to the first non-digit
      {"[Config]\nPort=-0x10\n", "Config", "Port", -16},                         // sign before the prefix
      {"[Config]\nPort=0x\n", "Config", "Port", 0},                              // prefix without digits
      {"[Config]\nPort=4294967306\n", "Config", "Port", 10},                     // modulo 2^32
      {"[Config]\nPort=4294967295\n", "Config", "Port", -1},
      {"[Config]\nPort=99999999999999999999\n", "Config", "Port", 1661992959},
      {"[Config]\nPort=7\n", "  Config ", " Port\t", 7},  // names are trimmed
  };
  for (const auto& c : cases) {
    // Each case starts with no file; remove on a missing path returns false without throwing, and
    // a nullptr case leaves the file missing.
    std::filesystem::remove(ini);
    if (c.content) WriteAll(ini, c.content);
    EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, -7, ini), c.expected) << (c.content ? c.content : "(none)");
  }
}

TEST_F(ProfileTest, StringDefaultsAndIsCutToBuffer) {
  WriteAll(ini, "[Config]\nHostname=controller.local\nQuoted=\"a b\"\n");
  EXPECT_EQ(GetPrivateProfileString("config", "HOSTNAME", "x", 260, ini), "controller.local");
  EXPECT_EQ(GetPrivateProfileString("Config", "Quoted", "", 260, ini), "a b");
  EXPECT_EQ(GetPrivateProfileString("Config", "Missing", "fallback", 260, ini), "fallback");
  // The size counts a terminating NUL, so 5 yields four characters; a default is cut the same way,
  // size 4 giving fal.
  EXPECT_EQ(GetPrivateProfileString("Config", "Hostname", "", 5, ini), "cont");
  EXPECT_EQ(GetPrivateProfileString("Config", "Missing", "fallback", 4, ini), "fal");
}

TEST_F(ProfileTest, WriteCreatesFileSectionAndKey) {
  std::string nested = dir.File("a.ini");
  ASSERT_TRUE(WritePrivateProfileString("Config", "Debug", "0", nested));
  ASSERT_TRUE(WritePrivateProfileString("Board", "120482", "4", nested));
  ASSERT_TRUE(WritePrivateProfileString("Config", "Port", "10346", nested));
  // A new key goes at the end of its existing section and a new section at the end of the file.
  EXPECT_EQ(ReadFile(nested), "[Config]\r\nDebug=0\r\nPort=10346\r\n[Board]\r\n120482=4\r\n");
}

TEST_F(ProfileTest, WriteKeepsEverythingElseInPlace) {
  WriteAll(ini, "; my cockpit\n[CONFIG]\ndebug=1   ; keep\nHostname=ctl\n\n# note\n[Board]\n120482=3\nodd line\n");
  ASSERT_TRUE(WritePrivateProfileString("Config", "Debug", "0", ini));
  ASSERT_TRUE(WritePrivateProfileString("config", "Port", "99", ini));
  ASSERT_TRUE(WritePrivateProfileString("board", "120482", "4", ini));
  // Header spelling [CONFIG] and key spelling debug stay while only the value changes, and the
  // inline ; keep goes with the old value. Port joins Config after its last key, ahead of the
  // blank line and # note; the odd line stays.
  EXPECT_EQ(ReadFile(ini),
            "; my cockpit\r\n[CONFIG]\r\ndebug=0\r\nHostname=ctl\r\nPort=99\r\n\r\n# note\r\n"
            "[Board]\r\n120482=4\r\nodd line\r\n");
}

TEST_F(ProfileTest, EmptySectionWriteRemovesOnlyThatSectionsKeys) {
  WriteAll(ini, "[Board]\n120481=4\n320482=1\n[LastStandby]\n2=350\n");
  // An empty list clears the section's keys but keeps its header and leaves the next section as it
  // was.
  ASSERT_TRUE(WritePrivateProfileSection("Board", {}, ini));
  EXPECT_EQ(ReadFile(ini), "[Board]\r\n[LastStandby]\r\n2=350\r\n");
  EXPECT_EQ(GetPrivateProfileInt("Board", "120481", -1, ini), -1);
  EXPECT_EQ(GetPrivateProfileInt("LastStandby", "2", -1, ini), 350);
  const std::string before = ReadFile(ini);
  ASSERT_TRUE(WritePrivateProfileSection("New", {}, ini));
  EXPECT_EQ(ReadFile(ini), before);  // an empty section that does not exist adds nothing
}

TEST_F(ProfileTest, WriteTrimsNamesAndFindsTheExistingKey) {
  WriteAll(ini, "[Config]\r\nPort=1\r\n");
  // Blanks around names are ignored when matching, and the stored key keeps its own spelling.
  ASSERT_TRUE(WritePrivateProfileString(" Config ", " port ", "2", ini));
  EXPECT_EQ(ReadFile(ini), "[Config]\r\nPort=2\r\n");
}

TEST_F(ProfileTest, WriteKeepsPermissionsAndWritesThroughASymlink) {
  const std::string real = dir.File("real.ini");
  WriteAll(real, "[Config]\nPort=1\n");
  std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(real, ini);
  // Writes stage their content in a temporary file, as the killed-writer test shows, so this
  // checks that the link stays a link, the target gets the new value and it keeps owner read and
  // write only.
  ASSERT_TRUE(WritePrivateProfileString("Config", "Port", "2", ini));
  EXPECT_TRUE(std::filesystem::is_symlink(ini));
  EXPECT_EQ(GetPrivateProfileInt("Config", "Port", -1, real), 2);
  EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ProfileTest, TemporaryFileOfAKilledWriterIsRemovedByTheNextWrite) {
  // A process id that is surely not running: one that just ended.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // Temporary names take the form file.tmp.pid.n; this one belongs to the ended pid and holds a
  // cut-off write.
  const std::string abandoned = ini + ".tmp." + std::to_string(gone) + ".0";
  WriteAll(abandoned, "[Config]\nPo");
  // Shares the .tmp. part but not the pid form, so the cleanup must leave it alone.
  const std::string unrelated = dir.File("settings.ini.tmp.notes");
  WriteAll(unrelated, "mine");
  ASSERT_TRUE(WritePrivateProfileString("Config", "Port", "2", ini));
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_TRUE(std::filesystem::exists(unrelated));
}

TEST_F(ProfileTest, UnwritableFileReportsFailureAndLeavesNoTemporaryFile) {
  std::string missingFolder = dir.File("no/such/folder/x.ini");
  // The folder is not created, so the write reports false.
  EXPECT_FALSE(WritePrivateProfileString("Config", "Debug", "0", missingFolder));
  WriteAll(ini, "[Config]\nDebug=1\n");
  ASSERT_TRUE(WritePrivateProfileString("Config", "Debug", "0", ini));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
  // Only settings.ini may remain: neither the failed nor the successful write leaves a temporary
  // file behind.
  EXPECT_EQ(files, 1);
}

// Both threads rewrite the same file 50 times; both ending at 49 shows no write replaced the file
// with a copy missing the other thread's latest change.
TEST_F(ProfileTest, ConcurrentWritersOfDifferentKeysBothKeepTheirChange) {
  std::thread a([&] {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(WritePrivateProfileString("Board", "1", std::to_string(i), ini));
  });
  std::thread b([&] {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(WritePrivateProfileString("LastStandby", "2", std::to_string(i), ini));
  });
  a.join();
  b.join();
  EXPECT_EQ(GetPrivateProfileInt("Board", "1", -1, ini), 49);
  EXPECT_EQ(GetPrivateProfileInt("LastStandby", "2", -1, ini), 49);
}

}  // namespace

#include "log/ModuleLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::ReadLines;

class ModuleLogTest : public ::testing::Test {
 protected:
  ModuleLogTest() { log.SetPath(dir.File("x.log")); }
  test_support::TempDir dir;
  CModuleLog log;
};

TEST_F(ModuleLogTest, DisabledLogTouchesNoFile) {
  log.Write(LogLevel::kProgress, "Tag", "hello %d\n", 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.log")));
}

TEST_F(ModuleLogTest, LineFormatAndTagAlignment) {
  log.Enable();
  log.Write(LogLevel::kProgress, "CSimConnectModule::Run", "Opening SimConnect\n");
  log.Write(LogLevel::kSevere, "ExactlyTwentyFiveCharsTag", "no newline");
  log.Write(LogLevel::kNoteworthy, "CSimConnectModule::CSimConnectModule", "long tag\n");
  auto lines = ReadLines(dir.File("x.log"));
  ASSERT_EQ(lines.size(), 3u);
  std::regex prefix(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d (\d) [0-9a-f]{8} \[(.*)\] (.*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, prefix)) << lines[0];
  EXPECT_EQ(m[1], "0");
  EXPECT_EQ(m[2], "   CSimConnectModule::Run");
  EXPECT_EQ(m[3], "Opening SimConnect");
  ASSERT_TRUE(std::regex_match(lines[1], m, prefix)) << lines[1];
  EXPECT_EQ(m[2], "ExactlyTwentyFiveCharsTag");
  EXPECT_EQ(m[3], "no newline");
  ASSERT_TRUE(std::regex_match(lines[2], m, prefix)) << lines[2];
  EXPECT_EQ(m[2], "CSimConnectModule::CSimConnectModule");
}

TEST_F(ModuleLogTest, EveryMessageEndsInExactlyOneCrLf) {
  log.Enable();
  log.Write(LogLevel::kProgress, "T", "a\n");
  log.Write(LogLevel::kProgress, "T", "b");
  log.Write(LogLevel::kProgress, "T", "%s", std::string(800, 'x').c_str());  // cut, still one line
  log.Write(LogLevel::kProgress, "T", "two\nparts\n");                       // every line feed becomes CR LF
  const std::string all = test_support::ReadFile(dir.File("x.log"));
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 5);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\r'), 5);
  for (std::size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(all[at - 1], '\r') << "bare line feed at " << at;
  }
  EXPECT_EQ(all.find("\r\n\r\n"), std::string::npos);
  EXPECT_NE(all.find(std::string(499, 'x') + "\r\n"), std::string::npos);
  EXPECT_NE(all.find("two\r\nparts\r\n"), std::string::npos);
}

TEST_F(ModuleLogTest, TwoThreadsWriteWholeLines) {
  log.Enable();
  auto writer = [&](char c) {
    for (int i = 0; i < 200; ++i) log.Write(LogLevel::kNoteworthy, "Thread", "%s\n", std::string(300, c).c_str());
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  auto lines = ReadLines(dir.File("x.log"));
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) {
    std::string body = line.substr(line.find("] ") + 2);
    EXPECT_TRUE(body == std::string(300, 'a') || body == std::string(300, 'b')) << line;
  }
}

TEST_F(ModuleLogTest, DisclosureHasTwentySevenLines) {
  log.Enable();
  log.WriteDisclosure();
  auto lines = ReadLines(dir.File("x.log"));
  ASSERT_EQ(lines.size(), 27u);
  auto body = [&](int i) { return lines[i].substr(lines[i].find("] ") + 2); };
  EXPECT_NE(lines[0].find("[               Disclosure] "), std::string::npos);
  EXPECT_EQ(body(0), std::string(78, '*'));
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(body(i).rfind("* ", 0), 0u) << body(i);
  EXPECT_EQ(body(8), std::string(78, '*'));
  EXPECT_EQ(body(9), std::string(30, '*'));
  EXPECT_EQ(body(10), "*     General Information     ");
  EXPECT_EQ(body(11), std::string(30, '*'));
  EXPECT_EQ(body(12), "* File Version: N/A");  // no version resource registered here
  EXPECT_EQ(body(14), "* WOW64: 0");
  EXPECT_EQ(body(15).rfind("* Environment OS: ", 0), 0u);
  EXPECT_EQ(body(24).rfind("* APPDATA Folder: ", 0), 0u);
  EXPECT_EQ(body(25), std::string(30, '*'));
  EXPECT_EQ(body(26), std::string(30, '*'));
}

}  // namespace

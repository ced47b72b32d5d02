/*
 * Checks the layout code. DefaultLayout gives five boards on connectors 1 to 5. ParseLayout reads
 * comma-separated connector=hex-type[:name] entries and returns them sorted by connector.
 * LoadLayout takes "none" for an empty layout and otherwise reads a file that may hold comments
 * and blank lines. Both refuse malformed entries with an error message.
 */
#include "layout.h"

#include <gtest/gtest.h>

#include <fstream>

namespace panels {
namespace {

TEST(Layout, DefaultHoldsTheFiveDemoPanels) {
  const Layout layout = DefaultLayout();
  ASSERT_EQ(layout.size(), 5u);
  const int types[] = {0x5002, 0x5006, 0x5005, 0x5007, 0x5003};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(layout[i].connector, static_cast<int>(i) + 1);
    EXPECT_EQ(layout[i].typeCode, types[i]);
  }
}

TEST(Layout, ParsesInlineEntriesInAnyOrder) {
  Layout layout;
  std::string error;
  // Blanks around entries are trimmed, hex works with or without 0x, and the result is sorted by
  // connector: 6, 2, 8 becomes 2, 6, 8. An entry without ':' gets an empty name.
  ASSERT_TRUE(ParseLayout(" 6=5001:Left Radio , 2=0x5003,8=abcd:X ", layout, error)) << error;
  ASSERT_EQ(layout.size(), 3u);
  EXPECT_EQ(layout[0].connector, 2);
  EXPECT_EQ(layout[0].typeCode, 0x5003);
  EXPECT_EQ(layout[0].name, "");
  EXPECT_EQ(layout[1].connector, 6);
  EXPECT_EQ(layout[1].name, "Left Radio");
  // Lower-case "abcd" parses to 0xABCD.
  EXPECT_EQ(layout[2].typeCode, 0xABCD);
}

TEST(Layout, NoneIsTheEmptyLayout) {
  Layout layout = DefaultLayout();
  std::string error;
  ASSERT_TRUE(LoadLayout("none", layout, error)) << error;
  EXPECT_TRUE(layout.empty());
}

TEST(Layout, ReadsAFileWithCommentsAndBlankLines) {
  const std::string path = ::testing::TempDir() + "panels_layout_test.txt";
  {
    std::ofstream file(path);
    // The file holds a comment line, a blank line, a CRLF ending, and two entries on one line. The
    // trailing comment and the blanks before it are dropped, leaving the name "Multi".
    file << "# cockpit\n\n1=5002:Multi   # left\r\n3=5007, 4=5003\n";
  }
  Layout layout;
  std::string error;
  ASSERT_TRUE(LoadLayout(path, layout, error)) << error;
  ASSERT_EQ(layout.size(), 3u);
  EXPECT_EQ(layout[0].name, "Multi");
  EXPECT_EQ(layout[1].connector, 3);
  EXPECT_EQ(layout[2].typeCode, 0x5003);
}

TEST(Layout, RefusesBadEntries) {
  // Connectors 6 and 8 parse above but 0, 9 and 12 do not, so only 1 to 8 are accepted. "none"
  // cannot be combined with entries.
  const char* cases[] = {
      "9=5001",  // connector out of range
      "0=5001",
      "12=5001",
      "1=",       // no type
      "1=50012",  // more than four hex digits
      "1=5G01",
      "1=5001:a:b",                                 // ":" in the name
      "1=5001:0123456789012345678901234567890123",  // name too long
      "1=5001,1=5002",                              // connector twice
      "5001",
      "none,1=5001",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Layout layout;
    std::string error;
    EXPECT_FALSE(ParseLayout(text, layout, error));
    // Every refusal must also say why.
    EXPECT_FALSE(error.empty());
  }
  Layout layout;
  std::string error;
  // A path that cannot be read fails as well.
  EXPECT_FALSE(LoadLayout("/nonexistent/layout/file", layout, error));
}

}  // namespace
}  // namespace panels

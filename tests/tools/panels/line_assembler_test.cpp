/*
 * Tests LineAssembler, which joins bytes fed in chunks of any size into LF-terminated lines with a
 * length bound, and EscapeForLog. Feed calls one callback for each complete line and another for
 * each line that outgrows the bound. Both callbacks only record what they receive.
 */
#include "line_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panels {
namespace {

struct Collected {
  std::vector<std::string> lines;
  int overlong = 0;
};

void Feed(LineAssembler& assembler, std::string_view bytes, Collected& out) {
  assembler.Feed(
      bytes, [&](std::string_view line) { out.lines.emplace_back(line); }, [&] { ++out.overlong; });
}

TEST(LineAssembler, JoinsLinesSplitAcrossChunksAndKeepsTheCr) {
  LineAssembler assembler(64);
  Collected out;
  Feed(assembler, "B1:CL", out);
  EXPECT_TRUE(out.lines.empty());
  Feed(assembler, "EAR\r\nB2:RES", out);
  Feed(assembler, "END\r\n\n", out);
  // The LF is stripped but the CR is kept, and a lone LF yields an empty line.
  EXPECT_EQ(out.lines, (std::vector<std::string>{"B1:CLEAR\r", "B2:RESEND\r", ""}));
}

TEST(LineAssembler, DropsAnOverlongLineUpToItsLfAndGoesOn) {
  LineAssembler assembler(8);
  Collected out;
  // Nine bytes already exceed the bound of 8. Everything up to the LF after "tail" is discarded
  // and reported only once, and then "ok" comes through.
  Feed(assembler, "123456789", out);
  Feed(assembler, std::string(10000, 'x'), out);  // still the same line: reported once
  Feed(assembler, "tail\nok\n", out);
  EXPECT_EQ(out.overlong, 1);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"ok"}));
}

TEST(LineAssembler, AcceptsALineOfExactlyTheBound) {
  LineAssembler assembler(4);
  Collected out;
  // With bound 4, "1234" passes and "12345" counts as overlong.
  Feed(assembler, "1234\n12345\n", out);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"1234"}));
  EXPECT_EQ(out.overlong, 1);
}

TEST(LineAssembler, PassesEveryByteValueThrough) {
  LineAssembler assembler(300);
  std::string line;
  // Every byte except LF, including CR and NUL, must pass through unchanged.
  for (int b = 0; b < 256; ++b)
    if (b != '\n') line += static_cast<char>(b);
  Collected out;
  Feed(assembler, line + "\n", out);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines.front(), line);
}

TEST(EscapeForLog, ShowsControlAndHighBytes) {
  // CR, LF and backslash become \r, \n and \\, while 0x01 and 0xFF become \x with two upper-case
  // hex digits.
  EXPECT_EQ(EscapeForLog(std::string("a\r\n\\\x01\xFF", 6)), "a\\r\\n\\\\\\x01\\xFF");
}

}  // namespace
}  // namespace panels

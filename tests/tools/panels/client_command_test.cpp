#include "client_command.h"

#include <gtest/gtest.h>

namespace panels {
namespace {

using Kind = ClientCommand::Kind;

struct GoodLine {
  std::string line;
  Kind kind;
  int connector;
  int number;
  bool on;
  std::string text;
};

TEST(ClientCommandParser, AcceptsTheFiveCommands) {
  const GoodLine cases[] = {
      {"B3:LED:1:ON\r", Kind::Led, 3, 1, true, ""},
      {"B2:LED:12:OFF\r", Kind::Led, 2, 12, false, ""},
      {"B2:7SEGMENT:7:118.95\r", Kind::SevenSegment, 2, 7, false, "118.95"},
      {"B1:7SEGMENT:1:   8.5\r", Kind::SevenSegment, 1, 1, false, "   8.5"},
      {"B1:7SEGMENT:1:\r", Kind::SevenSegment, 1, 1, false, ""},
      {"B1:7SEGMENT:1:a:b\r", Kind::SevenSegment, 1, 1, false, "a:b"},
      {"B4:DISPLAYTEST:ON\r", Kind::DisplayTest, 4, 0, true, ""},
      {"B4:DISPLAYTEST:OFF\r", Kind::DisplayTest, 4, 0, false, ""},
      {"B5:RESEND\r", Kind::Resend, 5, 0, false, ""},
      {"B8:CLEAR\r", Kind::Clear, 8, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ClientCommandParse parsed = ParseClientCommand(c.line);
    ASSERT_TRUE(parsed.command.has_value()) << parsed.error;
    EXPECT_EQ(parsed.command->kind, c.kind);
    EXPECT_EQ(parsed.command->connector, c.connector);
    EXPECT_EQ(parsed.command->number, c.number);
    EXPECT_EQ(parsed.command->on, c.on);
    EXPECT_EQ(parsed.command->text, c.text);
  }
}

TEST(ClientCommandParser, RefusesMalformedLinesWithAReason) {
  const std::string cases[] = {
      "B3:LED:1:ON",  // no CR before the LF
      "",
      "\r",
      "B3:LED:1:ON\r\r",  // a CR inside the line
      "B0:CLEAR\r",
      "B9:CLEAR\r",
      "b1:CLEAR\r",
      "B1CLEAR\r",
      "B12:CLEAR\r",
      ":CLEAR\r",
      "B1:clear\r",
      "B1:FOO\r",
      "B1:\r",
      "B1:LED:01:ON\r",
      "B1:LED:-1:ON\r",
      "B1:LED:+1:ON\r",
      "B1:LED:1234:ON\r",
      "B1:LED::ON\r",
      "B1:LED:1\r",
      "B1:LED:1:on\r",
      "B1:LED:1:ON:X\r",
      "B1:LED:1:\r",
      "B1:7SEGMENT:x:12\r",
      "B1:7SEGMENT:1\r",
      "B1:7SEGMENT::12\r",
      "B1:7SEGMENT:1:a\x01"
      "b\r",
      "B1:7SEGMENT:1:\xB0\r",
      std::string("B1:CLEAR\0\r", 10),
      "B1:DISPLAYTEST\r",
      "B1:DISPLAYTEST:\r",
      "B1:DISPLAYTEST:MAYBE\r",
      "B1:DISPLAYTEST:ON:ON\r",
      "B1:RESEND:1\r",
      "B1:CLEAR:\r",
      "B1=SW:1:ON\r",  // an input line sent back
  };
  for (const auto& line : cases) {
    SCOPED_TRACE(line);
    const ClientCommandParse parsed = ParseClientCommand(line);
    EXPECT_FALSE(parsed.command.has_value());
    EXPECT_FALSE(parsed.error.empty());
  }
}

}  // namespace
}  // namespace panels

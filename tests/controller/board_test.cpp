/*
 * Tests the board object built from a board value: how it parses connector, type, command prefix,
 * name and info; how configuration lines fill its element groups; how text is fitted to a count of
 * digits; how its commands fail without a socket; and how input values turn into handler
 * notifications. Boards built with null pointers have no socket, so only parsing and notifying are
 * exercised; the notification tests pass a recording handler's window and compare the calls it
 * recorded.
 */
#include "controller/ZelnoraBoard.h"

#include <gtest/gtest.h>

#include "controller/recording_handler.h"
#include "platform/socket_errors.h"

namespace {

TEST(ZelnoraBoard, IsBuiltFromTheBoardValue) {
  struct Case {
    const char* value;
    int connector;
    int type;
    const char* prefix;
    const char* name;
    const char* info;
  };
  // A value needs exactly four colon-separated fields, the type read as hex, and a final colon
  // adds no field. Fewer or more fields leave connector and type at -1 and the strings empty. A
  // type that is not hex gives -1, while the other fields still parse.
  const Case cases[] = {
      {"3:5002:Radio:Info", 3, 0x5002, "B3", "Radio", "Info"},
      {"12:5002:a:b", 1, 0x5002, "B12", "a", "b"},
      {"3:GG:a:b", 3, -1, "B3", "a", "b"},
      {"4:5005:Nav radio:x:", 4, 0x5005, "B4", "Nav radio", "x"},  // a final ':' adds no field
      {"6:5001:::", 6, 0x5001, "B6", "", ""},
      {"6:5001::", -1, -1, "", "", ""},  // three fields
      {"7:5003", -1, -1, "", "", ""},
      {"1:5001:a:b:c", -1, -1, "", "", ""},
      {"", -1, -1, "", "", ""},
  };
  for (const Case& c : cases) {
    CZelnoraBoard board(nullptr, nullptr, c.value);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(board.GetConnector(), c.connector);
    EXPECT_EQ(board.GetBoardType(), c.type);
    EXPECT_EQ(board.GetCommandPrefix(), c.prefix);
    EXPECT_EQ(board.GetBoardName(), c.name);
    EXPECT_EQ(board.GetInfo(), c.info);
  }
}

TEST(ZelnoraBoard, StoresElementGroupsOfItsOwnConnector) {
  struct Case {
    const char* value;
    int result;
    int code;
    ElementGroup group;
  };
  // A configuration line is stored only when its leading connector is the board's own (2 here);
  // otherwise it returns -1 and stores nothing. The kind name picks the group's code (an unknown
  // name gives 0), then up to three values follow after their labels, split by commas or colons.
  // Each value reads as a decimal number: '5x' gives 5 and 'abc' gives 0.
  const Case cases[] = {
      {"2:led,a:1,b:64,c:64", 0, 2, {1, 64, 64}}, {"2:FOO:a:1:b:2:c:3", 0, 0, {1, 2, 3}},
      {"2:7 Segment:a:12", 0, 1, {12, 0, 0}},     {"2:Analog In,x:-4,y:5x,z:abc", 0, 16, {-4, 5, 0}},
      {"3:led,a:1,b:64,c:64", -1, 0, {}},         {"x:led", -1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A fresh board for each row, so groups stored by one row never show up in the next.
    CZelnoraBoard board(nullptr, nullptr, "2:5002:Radio:Info");
    EXPECT_EQ(board.HandleConfig(c.value), c.result);
    const auto elements = board.GetElements();
    if (c.result != 0) {
      EXPECT_TRUE(elements.empty());
      continue;
    }
    ASSERT_EQ(elements.count(c.code), 1u);
    EXPECT_EQ(elements.at(c.code).value1, c.group.value1);
    EXPECT_EQ(elements.at(c.code).value2, c.group.value2);
    EXPECT_EQ(elements.at(c.code).value3, c.group.value3);
  }
}

TEST(ZelnoraBoard, ElementKindNames) {
  // Names match in any case, and some kinds have a second spelling ('7 segment', 'analog', 'pwm');
  // each known kind maps to its own power of two, anything else, even 'LEDS', to 0.
  const std::pair<const char*, int> cases[] = {
      {"7SEGMENT", 1},   {"7 segment", 1}, {"LED", 2},          {"Switch", 4}, {"ENCODER", 8},
      {"ANALOG IN", 16}, {"analog", 16},   {"PULSE WIDTH", 32}, {"pwm", 32},   {"DATALINE", 64},
      {"SERVO", 128},    {"stepper", 256}, {"LEDS", 0},         {"", 0},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(CZelnoraBoard::ElementKindCode(name), code) << name;
}

TEST(ZelnoraBoard, FitsTextToTheDigits) {
  constexpr int L = CZelnoraBoard::AlignLeft;
  constexpr int R = CZelnoraBoard::AlignRight;
  struct Case {
    const char* text;
    int digits;
    int justification;
    const char* expected;
  };
  // Points take no digit, so '1.2.3.4.5.6' in three digits gives '1.2.3.' from the left and
  // '.4.5.6' from the right. Text that is too long keeps its first digits when left aligned and
  // its last when right aligned; short text is padded with the fill on the other side. A count of
  // -1 leaves the text as it is, while zero, any other negative count or an unknown justification
  // gives an empty string.
  const Case cases[] = {
      {"118.95", 5, L, "118.95"},  // the point takes no digit
      {"118.95", 5, R, "118.95"},
      {"8.5", 5, R, "   8.5"},
      {"8.5", 5, L, "8.5   "},
      {"123456", 5, L, "12345"},
      {"123456", 5, R, "23456"},
      {"1234", -1, L, "1234"},
      {"1234", -1, R, "1234"},
      {"1234", 5, 2, ""},  // unknown justification
      {"123456", 5, 2, ""},
      {"1.2.3.4.5.6", 3, L, "1.2.3."},
      {"1.2.3.4.5.6", 3, R, ".4.5.6"},  // counting stops at three points
      {"", 3, R, "   "},
      {"", -1, L, ""},
      {"1234", 0, L, ""},
      {"1234", -5, L, ""},  // a negative count other than -1 gives nothing
      {"1234", -5, R, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CZelnoraBoard::FitSegmentText(c.text, c.digits, c.justification, ' '), c.expected)
        << c.text << " " << c.digits << " " << c.justification;
  }
  EXPECT_EQ(CZelnoraBoard::FitSegmentText("7", 3, R, '0'), "007");
  // A huge count cannot make a huge line.
  EXPECT_EQ(CZelnoraBoard::FitSegmentText("1", 1 << 30, L, ' ').size(), CZelnoraBoard::kMaxFormattedText);
}

TEST(ZelnoraBoard, CommandsWithoutASocketFailWithNotInitialised) {
  CZelnoraBoard board(nullptr, nullptr, "3:5002:Radio:Info");
  // The last socket error is reset to 0 before each command, so each check sees only what that
  // command set; Clear is checked through that error alone.
  platform::WSASetLastError(0);
  EXPECT_EQ(board.SendLine("B3:CLEAR\r\n"), -1);
  EXPECT_EQ(platform::WSAGetLastError(), platform::kWSANOTINITIALISED);
  platform::WSASetLastError(0);
  board.Clear();
  EXPECT_EQ(platform::WSAGetLastError(), platform::kWSANOTINITIALISED);
}

TEST(ZelnoraBoard, InputValuesBecomeNotifications) {
  struct Case {
    const char* value;
    std::vector<Call> calls;
  };
  // Kinds and words match in any case. DOWN and ON give state 1, UP and OFF give 0. A switch
  // number that is not a number reads as 0, and '-1' arrives as 0xFFFF. An encoder's direction is
  // its character's code as an unsigned byte: 'W' gives 87 and 'w' 119. An analog value's third
  // field changes nothing. Missing fields, unknown kinds and empty values notify nothing, and
  // every row returns 0.
  const Case cases[] = {
      {"SW:3:DOWN", {{"Switch", {2, 3, 1}}}},
      {"SW:3:UP", {{"Switch", {2, 3, 0}}}},
      {"sw:5:down", {{"Switch", {2, 5, 1}}}},
      {"SW:5:On", {{"Switch", {2, 5, 1}}}},
      {"SW:5:OFF", {{"Switch", {2, 5, 0}}}},
      {"SW:5:", {}},  // the position is missing
      {"SW:x:ON", {{"Switch", {2, 0, 1}}}},
      {"SW:-1:ON", {{"Switch", {2, 0xFFFF, 1}}}},
      {"EN:4:W", {{"Encoder", {2, 4, 87}}}},
      {"en:2:w", {{"Encoder", {2, 2, 119}}}},
      {"EN:2:\xE9", {{"Encoder", {2, 2, 0xE9}}}},
      {"EN:3", {}},
      {"ANALOG:5:123", {{"Analog", {2, 1, 5}}}},
      {"ANALOG:5", {{"Analog", {2, 1, 5}}}},
      {"PWM:6", {{"PWM", {2, 6}}}},
      {"PWM", {}},
      {"SW", {}},
      {"XYZ:1:2", {}},
      {"", {}},
  };
  RecordingHandler handler;
  CZelnoraBoard board(nullptr, handler.GetWindow(), "2:5002:Radio:Info");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Clears the recorded calls so that each row is compared only with its own.
    handler.Forget();
    EXPECT_EQ(board.HandleNotification(c.value), 0);
    EXPECT_EQ(handler.Calls(), c.calls);  // sent: handled before HandleNotification returns
  }
}

TEST(ZelnoraBoard, BoardWithoutConnectorNotifiesConnector0xFFFF) {
  RecordingHandler handler;
  // '7:5003' has too few fields, so the board has no connector, and its notifications carry 0xFFFF
  // in its place.
  CZelnoraBoard board(nullptr, handler.GetWindow(), "7:5003");
  board.HandleNotification("SW:1:ON");
  EXPECT_EQ(handler.Calls(), (std::vector<Call>{{"Switch", {0xFFFF, 1, 1}}}));
}

}  // namespace

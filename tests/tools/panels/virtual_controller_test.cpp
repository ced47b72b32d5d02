/*
 * Checks the virtual controller behind the server: how a layout becomes boards, the announcement
 * lines, the element counts of each board type, how client lines are handled one at a time, and
 * the switches and encoders of a single VirtualPanel. HandleClientLine takes a line that still
 * ends in CR. It applies the line to the board named by its B prefix, or refuses it with a reason,
 * and records it in a bounded log with running sequence numbers. Panel state is read back through
 * Panel(n) and its display, LED and switch accessors. SetSwitch and Turn append the lines the
 * client would be sent to a vector the caller passes in.
 */
#include "virtual_controller.h"

#include <gtest/gtest.h>

#include <random>

namespace panels {
namespace {

// A layout that fails to parse is reported but still returned.
Layout MakeLayout(const char* text) {
  Layout layout;
  std::string error;
  EXPECT_TRUE(ParseLayout(text, layout, error)) << error;
  return layout;
}

TEST(VirtualController, AnnouncesIdentityThenBoardsBetweenStateTwoAndFour) {
  // Connector 5 is listed first yet announced after 2. The type 5003 board has no encoders, so it
  // gets no ENCODER line. These lines carry no line end of their own.
  VirtualController controller(MakeLayout("5=5003,2=5006:COMM"));
  const std::vector<std::string> expected = {
      "ID=5A31",
      "CLIENT=127.0.0.1",
      "NAME=Zelnora Ethernet IO",
      "VERSION=2.1",
      "Firmware=2.1.0-standin",
      "DESC=Ethernet I/O controller stand-in with virtual panels",
      "SERIAL=ZEL-0000-0001",
      "COPYRIGHT=Zelnora stand-in controller, for tests and demonstrations",
      "STATE=2",
      "BOARD=2:5006:COMM:1.0",
      "CONFIG=2:7SEGMENT,FIRST:1,COUNT:12,LAST:12",
      "CONFIG=2:LED,FIRST:1,COUNT:1,LAST:1",
      "CONFIG=2:SWITCH,FIRST:1,COUNT:2,LAST:2",
      "CONFIG=2:ENCODER,FIRST:1,COUNT:2,LAST:2",
      "BOARD=5:5003:Transponder:1.0",
      "CONFIG=5:7SEGMENT,FIRST:1,COUNT:4,LAST:4",
      "CONFIG=5:LED,FIRST:1,COUNT:18,LAST:18",
      "CONFIG=5:SWITCH,FIRST:1,COUNT:21,LAST:21",
      "STATE=4",
  };
  // The argument is the client address echoed in the CLIENT= line.
  EXPECT_EQ(controller.AnnounceLines("127.0.0.1"), expected);
}

TEST(VirtualController, PanelKindsFitTheirRadios) {
  struct Expect {
    int type, digits, leds, switches, encoders;
  };
  // Element counts for each board type; the announcement's CONFIG COUNT values match them.
  const Expect kinds[] = {
      {0x5001, 12, 1, 2, 2},  {0x5004, 12, 1, 2, 2},  {0x5005, 12, 1, 2, 2},  {0x5006, 12, 1, 2, 2},
      {0x5007, 12, 1, 12, 2}, {0x5002, 12, 14, 8, 2}, {0x5003, 4, 18, 21, 0},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.type);
    const PanelKind kind = PanelKindForType(k.type);
    EXPECT_EQ(kind.digits, k.digits);
    EXPECT_EQ(kind.leds, k.leds);
    EXPECT_EQ(kind.switches, k.switches);
    EXPECT_EQ(kind.encoders, k.encoders);
  }
}

class ControllerCommands : public ::testing::Test {
 protected:
  // A line as read from the socket still ends in CR, which HandleClientLine expects; Run adds it
  // so the cases read cleanly.
  ClientLineResult Run(const std::string& line) { return controller.HandleClientLine(line + "\r"); }
  // The default layout fills connectors 1 to 5 and leaves 6 empty.
  VirtualController controller{DefaultLayout()};
};

TEST_F(ControllerCommands, WriteDigitsAndLeds) {
  EXPECT_TRUE(Run("B2:7SEGMENT:1:118.02").accepted);
  EXPECT_TRUE(Run("B2:7SEGMENT:7:118.50").accepted);
  EXPECT_TRUE(Run("B1:LED:9:ON").accepted);
  EXPECT_TRUE(Run("B1:LED:14:ON").accepted);
  // LED 14 goes off again, so of the 14 bits only bit 9 stays set.
  EXPECT_TRUE(Run("B1:LED:14:OFF").accepted);
  EXPECT_EQ(controller.Panel(2)->Display().Text(), "118.02 118.50 ");
  EXPECT_EQ(controller.Panel(1)->LedBits(), "00000000100000");
  EXPECT_EQ(controller.RefusedCount(), 0u);
}

TEST_F(ControllerCommands, ClearBlanksDigitsAndLedsOfThatBoardOnly) {
  Run("B5:7SEGMENT:1:7000");
  Run("B5:LED:9:ON");
  Run("B2:7SEGMENT:1:118.02");
  // CLEAR reaches only board 5.
  EXPECT_TRUE(Run("B5:CLEAR").accepted);
  EXPECT_EQ(controller.Panel(5)->Display().Text(), "    ");
  EXPECT_EQ(controller.Panel(5)->LedBits(), std::string(18, '0'));
  // Text(1,5) prints 118.02 because the point after digit 3 adds a character to the five digits.
  EXPECT_EQ(controller.Panel(2)->Display().Text(1, 5), "118.02");
}

TEST_F(ControllerCommands, DisplayTestSwitchesOnAndOff) {
  Run("B3:DISPLAYTEST:ON");
  EXPECT_TRUE(controller.Panel(3)->DisplayTest());
  Run("B3:DISPLAYTEST:OFF");
  EXPECT_FALSE(controller.Panel(3)->DisplayTest());
}

TEST_F(ControllerCommands, ResendReportsEverySwitchOfThatBoard) {
  std::vector<std::string> lines;
  std::string error;
  // SetSwitch also fills lines with what would be sent; here only the state change matters.
  ASSERT_TRUE(controller.Panel(4)->SetSwitch(12, true, lines, error));  // ADF ident on
  ASSERT_TRUE(controller.Panel(4)->SetSwitch(1, true, lines, error));
  const ClientLineResult result = Run("B4:RESEND");
  ASSERT_TRUE(result.accepted);
  // One reply per switch of the board, in switch order, whatever was set.
  ASSERT_EQ(result.replies.size(), 12u);
  EXPECT_EQ(result.replies[0], "B4=SW:1:ON");
  EXPECT_EQ(result.replies[1], "B4=SW:2:OFF");
  EXPECT_EQ(result.replies[10], "B4=SW:11:OFF");
  EXPECT_EQ(result.replies[11], "B4=SW:12:ON");
}

TEST_F(ControllerCommands, CommandsForMissingElementsAreRefusedAndCounted) {
  const char* refused[] = {
      "B6:CLEAR",     // empty connector
      "B2:LED:2:ON",  // single radios have one LED
      "B1:LED:0:ON",
      "B5:7SEGMENT:5:1",  // transponder has four digits
      "B2:7SEGMENT:0:1", "B2:7SEGMENT:13:1", "B2:NOPE",
  };
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    const ClientLineResult result = Run(line);
    EXPECT_FALSE(result.accepted);
    EXPECT_FALSE(result.reason.empty());
  }
  // Every line counts as received, and none here was accepted.
  EXPECT_EQ(controller.RefusedCount(), std::size(refused));
  EXPECT_EQ(controller.ReceivedCount(), std::size(refused));
  // Refused lines leave the panels unchanged.
  EXPECT_EQ(controller.Panel(2)->Display().Text(), std::string(12, ' '));
}

TEST_F(ControllerCommands, LogRecordsLinesWithoutCrAndKeepsTheNewest) {
  Run("B2:CLEAR");
  // A line with no CR and a control byte is refused and logged with the byte escaped.
  controller.HandleClientLine("B2:\x01");
  ASSERT_EQ(controller.Log().size(), 2u);
  EXPECT_EQ(controller.Log()[0].line, "B2:CLEAR");
  EXPECT_TRUE(controller.Log()[0].accepted);
  EXPECT_EQ(controller.Log()[1].line, "B2:\\x01");
  EXPECT_FALSE(controller.Log()[1].accepted);

  // Two entries so far plus kLogCapacity+5 more: the log keeps only the newest kLogCapacity, yet
  // sequence numbers keep counting from 1, so the last is kLogCapacity+7.
  for (size_t i = 0; i < VirtualController::kLogCapacity + 5; ++i) Run("B2:CLEAR");
  EXPECT_EQ(controller.Log().size(), VirtualController::kLogCapacity);
  EXPECT_EQ(controller.Log().back().sequence, VirtualController::kLogCapacity + 7);
}

TEST_F(ControllerCommands, SurvivesArbitraryBytes) {
  // A fixed seed, so every run feeds the same 5000 lines.
  std::mt19937 random(12345);
  const std::string alphabet = "B12345678:LED7SEGMNTOFCR\r.0 ";
  for (int i = 0; i < 5000; ++i) {
    std::string line;
    // Lengths run from 0 to 39; an empty line is counted as received too.
    const int length = static_cast<int>(random() % 40);
    for (int j = 0; j < length; ++j) {
      // half the bytes from the command alphabet, so that many lines get far into the parser
      line += (random() % 2) ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
    }
    controller.HandleClientLine(line);
  }
  EXPECT_EQ(controller.ReceivedCount(), 5000u);
  // Random input has not changed the shape of board 2's display.
  EXPECT_EQ(controller.Panel(2)->Display().DigitCount(), 12);
}

TEST(VirtualPanel, SelectorPositionsSwitchTheOldPositionOffFirst) {
  VirtualPanel transponder(5, PanelKindForType(0x5003), "");
  EXPECT_EQ(transponder.SwitchBits(), "000000000010100010000");  // first positions at power-up
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(transponder.SetSwitch(19, true, lines, error));
  // Choosing 19 turns 17 off first, so 17 and 19 are positions of one selector; at power-up
  // switches 11, 13 and 17 are on.
  EXPECT_EQ(lines, (std::vector<std::string>{"B5=SW:17:OFF", "B5=SW:19:ON"}));
  // A selector position cannot be switched off directly, and 22 is past the 21 switches.
  EXPECT_FALSE(transponder.SetSwitch(19, false, lines, error));
  EXPECT_FALSE(transponder.SetSwitch(22, true, lines, error));
  lines.clear();
  ASSERT_TRUE(transponder.SetSwitch(10, true, lines, error));  // ident is a plain button
  ASSERT_TRUE(transponder.SetSwitch(10, false, lines, error));
  EXPECT_EQ(lines, (std::vector<std::string>{"B5=SW:10:ON", "B5=SW:10:OFF"}));
}

TEST(VirtualPanel, EncoderStepsCarryTheDirectionLetter) {
  VirtualPanel radio(2, PanelKindForType(0x5006), "");
  std::vector<std::string> lines;
  std::string error;
  // Two steps forward make two W lines, and one step back makes a single C line; lines is never
  // cleared, so all three collect in it.
  ASSERT_TRUE(radio.Turn(2, 2, lines, error));
  ASSERT_TRUE(radio.Turn(1, -1, lines, error));
  EXPECT_EQ(lines, (std::vector<std::string>{"B2=EN:2:W", "B2=EN:2:W", "B2=EN:1:C"}));
  // Encoder 3 is past this radio's two, and the transponder has none.
  EXPECT_FALSE(radio.Turn(3, 1, lines, error));
  VirtualPanel transponder(5, PanelKindForType(0x5003), "");
  EXPECT_FALSE(transponder.Turn(1, 1, lines, error));
}

}  // namespace
}  // namespace panels

// Texts and menus on screen: queues, results and timing.
#include <gtest/gtest.h>

#include <string>

#include "text_screen.h"

namespace zelsim {
namespace {

using namespace std::chrono_literals;
using simconnect::wire::Bytes;

// Block copies the bytes as given, so a test controls every terminator; PrintBlock adds the one
// NUL a print text ends with.
Bytes Block(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes PrintBlock(const std::string& text) { return Block(text + std::string(1, '\0')); }

// A menu block as the program builds it: measured with sizeof, so with one
// extra NUL at the end.
constexpr char kMenuLiteral[] = "Radio Configuration Menu\0Please choose:\0COM1\0COM2\0NAV1\0";
// sizeof counts the literal's own final NUL, and the length-taking constructor keeps the embedded
// ones, so kMenu ends NAV1, NUL, NUL.
const std::string kMenu(kMenuLiteral, sizeof kMenuLiteral);

class TextScreenTest : public ::testing::Test {
 protected:
  // Times are offsets from a fixed point 1000 s after the clock's epoch, so no real clock is read.
  TextScreen::TimePoint t0_ = TextScreen::TimePoint() + 1000s;
  TextScreen screen_;
};

TEST_F(TextScreenTest, AMenuIsParsedAndDisplayedAtOnce) {
  EXPECT_EQ(screen_.Show(1, text_type::kMenu, 0.0f, 201, Block(kMenu), t0_),
            (std::vector<TextNotice>{{1, 201, text_result::kDisplayed}}));
  ASSERT_EQ(screen_.Menus().size(), 1u);
  const ScreenText& menu = screen_.Menus().front();
  EXPECT_EQ(menu.title, "Radio Configuration Menu");
  EXPECT_EQ(menu.prompt, "Please choose:");
  EXPECT_EQ(menu.items, (std::vector<std::string>{"COM1", "COM2", "NAV1"}));
  EXPECT_TRUE(menu.displayed);
  EXPECT_FALSE(menu.expires.has_value());  // 0 s: until answered
}

TEST_F(TextScreenTest, AnsweringReportsTheItemFromZeroAndShowsTheNextMenu) {
  screen_.Show(1, text_type::kMenu, 0.0f, 201, Block(kMenu), t0_);
  // A second menu, shown while one is displayed, is queued behind it.
  EXPECT_EQ(screen_.Show(2, text_type::kMenu, 0.0f, 205, Block(kMenu), t0_),
            (std::vector<TextNotice>{{2, 205, text_result::kQueued}}));
  // Answers count from 1 to the item count; 0 and 4 give nullopt and leave the menu in place for
  // the valid answer after them.
  EXPECT_FALSE(screen_.Answer(4, t0_).has_value());  // only three items
  EXPECT_FALSE(screen_.Answer(0, t0_).has_value());
  // Answer 2 is reported as 1, the item's index from zero, and the same list of notices displays
  // client 2's queued menu.
  EXPECT_EQ(*screen_.Answer(2, t0_), (std::vector<TextNotice>{{1, 201, 1}, {2, 205, text_result::kDisplayed}}));
  EXPECT_EQ(*screen_.RemoveMenu(t0_), (std::vector<TextNotice>{{2, 205, text_result::kRemoved}}));
  EXPECT_TRUE(screen_.Menus().empty());
  EXPECT_FALSE(screen_.Answer(1, t0_).has_value());
  EXPECT_FALSE(screen_.TimeOutMenu(t0_).has_value());
}

TEST_F(TextScreenTest, TheClientRemovesItsMenuWithAnEmptyBlock) {
  screen_.Show(1, text_type::kMenu, 0.0f, 201, Block(kMenu), t0_);
  screen_.Show(1, text_type::kMenu, 0.0f, 202, Block(kMenu), t0_);
  // A client's empty block removes its menu with the matching event id. 999 matches none, so
  // nothing is reported, while 201 removes the displayed menu and shows the queued 202.
  EXPECT_TRUE(screen_.Show(1, text_type::kMenu, 0.0f, 999, Block(std::string(1, '\0')), t0_).empty());
  EXPECT_EQ(screen_.Show(1, text_type::kMenu, 0.0f, 201, Block(std::string(1, '\0')), t0_),
            (std::vector<TextNotice>{{1, 201, text_result::kRemoved}, {1, 202, text_result::kDisplayed}}));
}

TEST_F(TextScreenTest, TheSameEventIdReplacesTheEarlierText) {
  // The same client and event id 9 replace the earlier text: the old one is reported as replaced,
  // the new one as displayed, and only its type kPrintBlack + 2, 0x0102, remains.
  screen_.Show(1, text_type::kPrintBlack + 1, 5.0f, 9, PrintBlock("Reloading controller......"), t0_);
  EXPECT_EQ(screen_.Show(1, text_type::kPrintBlack + 2, 5.0f, 9, PrintBlock("Error"), t0_ + 1s),
            (std::vector<TextNotice>{{1, 9, text_result::kReplaced}, {1, 9, text_result::kDisplayed}}));
  ASSERT_EQ(screen_.Texts().size(), 1u);
  EXPECT_EQ(screen_.Texts().front().text, "Error");
  EXPECT_EQ(screen_.Texts().front().type, 0x0102u);
}

TEST_F(TextScreenTest, TextsTimeOutAfterTheirDurationAndNoSoonerThanTheMinimum) {
  screen_.Show(1, 0x0101, 5.0f, 9, PrintBlock("About"), t0_);
  // The 0.5 s text waits behind the 5 s one and only starts its time when it is displayed at t0 +
  // 5 s. The two-second minimum moves its end to t0 + 7 s.
  screen_.Show(2, 0x0101, 0.5f, 3, PrintBlock("Short"), t0_);  // queued behind
  EXPECT_TRUE(screen_.Expire(t0_ + 4999ms).empty());
  EXPECT_EQ(screen_.Expire(t0_ + 5s),
            (std::vector<TextNotice>{{1, 9, text_result::kTimeout}, {2, 3, text_result::kDisplayed}}));
  // Half a second asked; print texts stay at least two.
  EXPECT_TRUE(screen_.Expire(t0_ + 5s + 1999ms).empty());
  EXPECT_EQ(screen_.Expire(t0_ + 7s), (std::vector<TextNotice>{{2, 3, text_result::kTimeout}}));
  EXPECT_TRUE(screen_.Texts().empty());
}

TEST_F(TextScreenTest, AMenuWithATimeLimitTimesOut) {
  screen_.Show(1, text_type::kMenu, 3.0f, 204, Block(kMenu), t0_);
  EXPECT_TRUE(screen_.Expire(t0_ + 2s).empty());
  // A menu with a duration expires like a text and is reported as a timeout at exactly 3 s.
  EXPECT_EQ(screen_.Expire(t0_ + 3s), (std::vector<TextNotice>{{1, 204, text_result::kTimeout}}));
}

TEST_F(TextScreenTest, AClientThatLeavesTakesItsTextsAlong) {
  screen_.Show(1, text_type::kMenu, 0.0f, 201, Block(kMenu), t0_);
  screen_.Show(2, text_type::kMenu, 0.0f, 205, Block(kMenu), t0_);
  screen_.Show(1, 0x0101, 0.0f, 9, PrintBlock("Hi"), t0_);
  // Client 1's menu and text vanish with no notices for it; the only notice is client 2's queued
  // menu being displayed.
  EXPECT_EQ(screen_.DropClient(1, t0_), (std::vector<TextNotice>{{2, 205, text_result::kDisplayed}}));
  EXPECT_TRUE(screen_.Texts().empty());
  ASSERT_EQ(screen_.Menus().size(), 1u);
  EXPECT_EQ(screen_.Menus().front().client, 2u);
}

// Without a terminator, the whole block becomes the text. The second block holds a title, a prompt
// and 30 items, more than kMaxMenuItems, and the menu keeps exactly that many.
TEST_F(TextScreenTest, ABlockWithoutTerminatorOrWithJunkStaysBounded) {
  screen_.Show(1, 0x0101, 0.0f, 9, Block("no terminator"), t0_);
  EXPECT_EQ(screen_.Texts().front().text, "no terminator");
  std::string many = "T";
  many.push_back('\0');
  many += "P";
  for (int i = 0; i < 30; ++i) {
    many.push_back('\0');
    many += "item";
  }
  screen_.Show(1, text_type::kMenu, 0.0f, 7, Block(many), t0_);
  EXPECT_EQ(screen_.Menus().front().items.size(), TextScreen::kMaxMenuItems);
}

// The valid values shown span 0x0000 to 0x0007, 0x0100 to 0x0107, and 0x0200, and their neighbours
// just outside those ranges are refused.
TEST(TextTypes, OnlyTheDefinedTypesAreValid) {
  for (std::uint32_t type : {0x0000u, 0x0007u, 0x0100u, 0x0101u, 0x0107u, 0x0200u})
    EXPECT_TRUE(IsValidTextType(type)) << type;
  for (std::uint32_t type : {0x0008u, 0x00FFu, 0x0108u, 0x0201u, 0xFFFFFFFFu})
    EXPECT_FALSE(IsValidTextType(type)) << type;
  EXPECT_EQ(TextTypeName(0x0102), "print-red");
  EXPECT_EQ(TextTypeName(0x0200), "menu");
}

}  // namespace
}  // namespace zelsim

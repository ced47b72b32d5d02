#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TrimCase {
  std::string input;
  std::string blanks;
  std::string both, left, right;
};

class Trimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, TakesOffOnlyTheGivenBlanksAtEitherEnd) {
  const TrimCase& c = GetParam();
  EXPECT_EQ(text::Trim(c.input, c.blanks), c.both);
  EXPECT_EQ(text::TrimLeft(c.input, c.blanks), c.left);
  EXPECT_EQ(text::TrimRight(c.input, c.blanks), c.right);
}

INSTANTIATE_TEST_SUITE_P(Text, Trimming,
                         ::testing::Values(TrimCase{"", " ", "", "", ""}, TrimCase{"   ", " ", "", "", ""},
                                           TrimCase{" a b ", " ", "a b", "a b ", " a b"},
                                           TrimCase{"\t\r\n\v\fx\f\v\n\r\t", std::string(text::kWhitespace), "x",
                                                    "x\f\v\n\r\t", "\t\r\n\v\fx"},
                                           TrimCase{"\vx\v", " \t\r", "\vx\v", "\vx\v", "\vx\v"},
                                           TrimCase{"x", " ", "x", "x", "x"}));

TEST(Text, TrimDefaultsToWhatIsspaceCountsAsBlank) { EXPECT_EQ(text::Trim(" \t\n\v\f\rname \t\n\v\f\r"), "name"); }

TEST(Text, CaseChangesTouchAsciiLettersOnly) {
  EXPECT_EQ(text::ToLower("COM1 Standby-Ä\xC4@[`{"), "com1 standby-Ä\xC4@[`{");
  EXPECT_EQ(text::ToUpper("com1 standby-ä\xE4@[`{"), "COM1 STANDBY-ä\xE4@[`{");
  EXPECT_EQ(text::ToLower('Z'), 'z');
  EXPECT_EQ(text::ToUpper('a'), 'A');
  EXPECT_EQ(text::ToLower('\xC4'), '\xC4');
}

TEST(Text, EqualsNoCaseComparesAsciiLettersCaseBlind) {
  EXPECT_TRUE(text::EqualsNoCase("SimConnect", "SIMCONNECT"));
  EXPECT_TRUE(text::EqualsNoCase("", ""));
  EXPECT_FALSE(text::EqualsNoCase("abc", "abcd"));
  EXPECT_FALSE(text::EqualsNoCase("a[", "A{"));  // '[' and '{' are 32 apart but no letters
  EXPECT_FALSE(text::EqualsNoCase("\xC4", "\xE4"));
}

}  // namespace

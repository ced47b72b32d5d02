/*
 * Checks the seven-segment display model. Write places characters from a 1-based first digit. A
 * point lights the digit before it rather than taking a digit of its own, and characters past the
 * last digit are dropped. Text renders each digit with its lit point after it, either for the
 * whole display or for a window given by first digit and count, so the text can be longer than the
 * digit count.
 */
#include "seven_segment_display.h"

#include <gtest/gtest.h>

namespace panels {
namespace {

// One Write into a fresh display and the whole Text expected from it; label names the generated
// test.
struct WriteCase {
  const char* label;
  int digits;
  int firstDigit;
  const char* text;
  const char* shown;
};

class SevenSegmentWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SevenSegmentWrite, ShowsTextWithPointsOnTheDigitBefore) {
  const WriteCase& c = GetParam();
  SevenSegmentDisplay display(c.digits);
  // firstDigit counts from 1.
  display.Write(c.firstDigit, c.text);
  EXPECT_EQ(display.Text(), c.shown);
}

// From digit 10 of 12, only digits 10 to 12 exist, so 123 fits and 45 is dropped. On digit 12, 5
// and its point fit, while the following 6 and its point have no digit. A leading point has no
// digit before it to light.
INSTANTIATE_TEST_SUITE_P(Cases, SevenSegmentWrite,
                         ::testing::Values(WriteCase{"active_window", 12, 1, "118.02", "118.02       "},
                                           WriteCase{"standby_window", 12, 7, "118.50", "      118.50 "},
                                           WriteCase{"six_digits_with_point", 12, 1, "118.025", "118.025      "},
                                           WriteCase{"right_aligned_blanks", 12, 1, "   8.5", "   8.5       "},
                                           WriteCase{"adf_leading_zero", 12, 7, "0350.5", "      0350.5 "},
                                           WriteCase{"text_beyond_last_digit", 12, 10, "12345", "         123"},
                                           WriteCase{"point_on_last_digit", 12, 12, "5.", "           5."},
                                           WriteCase{"point_after_cut_off_digit", 12, 12, "5.6.", "           5."},
                                           WriteCase{"leading_point_ignored", 12, 1, ".5", "5           "},
                                           WriteCase{"double_point_lights_once", 12, 1, "1..2", "1.2          "},
                                           WriteCase{"empty_text", 12, 1, "", "            "},
                                           WriteCase{"twelve_blanks", 12, 1, "            ", "            "},
                                           WriteCase{"transponder_code", 4, 1, "7000", "7000"},
                                           WriteCase{"transponder_too_long", 4, 1, "12345", "1234"},
                                           WriteCase{"all_points", 4, 1, "8.8.8.8.", "8.8.8.8."}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SevenSegmentDisplay, OverwritingADigitPutsOutItsPoint) {
  SevenSegmentDisplay display(12);
  display.Write(1, "118.02");
  // The second write covers digits 1 to 5, and the point that 118.02 lit on digit 3 goes out with
  // it.
  display.Write(1, "12345");
  EXPECT_EQ(display.Text(1, 5), "12345");
  EXPECT_FALSE(display.PointAt(3));
}

TEST(SevenSegmentDisplay, WritesLeaveOtherDigitsAlone) {
  SevenSegmentDisplay display(12);
  display.Write(1, "118.02");
  display.Write(7, "121.50");
  // Only digit 2 changes: 118.02 becomes 128.02, and the point on digit 3 stays.
  display.Write(2, "2");
  EXPECT_EQ(display.Text(), "128.02 121.50 ");
}

TEST(SevenSegmentDisplay, ClearBlanksDigitsAndPoints) {
  SevenSegmentDisplay display(12);
  // Twelve digits each followed by a point, so every point is lit before Clear.
  display.Write(1, "1.2.3.4.5.6.7.8.9.0.1.2.");
  display.Clear();
  EXPECT_EQ(display.Text(), std::string(12, ' '));
  for (int d = 1; d <= 12; ++d) EXPECT_FALSE(display.PointAt(d)) << d;
}

TEST(SevenSegmentDisplay, WindowTextSkipsPositionsOutsideTheDisplay) {
  SevenSegmentDisplay display(4);
  display.Write(1, "12.34");
  // These are digits 2 and 3 of 12.34; the point belongs to digit 2, so it is printed after the 2.
  EXPECT_EQ(display.Text(2, 2), "2.3");
  // The window from digit 3 to digit 12 is cut at digit 4, the last one.
  EXPECT_EQ(display.Text(3, 10), "34");
  // Position 0 is skipped, which leaves only digit 1.
  EXPECT_EQ(display.Text(0, 2), "1");
}

}  // namespace
}  // namespace panels

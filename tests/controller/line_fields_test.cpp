// Numbers and fields of the controller's lines, read as a formatted stream
// extraction reads them (the parsers were built on one).
#include "controller/ZelnoraText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(LineFields, NumbersReadAsAStreamExtractionReadsThem) {
  struct Case {
    const char* text;
    int decimal;
    bool hexRead;
    int hex;  // -777: left untouched
  };
  // ReadDecimal skips leading whitespace, takes one sign and stops at the first non-digit; it
  // gives 0 when no digit follows and clamps overflow to INT_MAX or INT_MIN. ReadHex fails and
  // leaves its output untouched in those same no-digit cases. It accepts an optional '0x' prefix,
  // but a bare '0X' fails. It also fails rather than clamp once the value passes INT_MAX, so
  // '7fffffff' is the largest it accepts and '80000000' is refused.
  const Case cases[] = {
      {"", 0, false, -777},
      {"0", 0, true, 0},
      {"12", 12, true, 18},
      {" 7", 7, true, 7},
      {"\t\n 42x", 42, true, 66},
      {"+5", 5, true, 5},
      {"-5", -5, true, -5},
      {"+-5", 0, false, -777},
      {"--5", 0, false, -777},
      {"-", 0, false, -777},
      {"x1", 0, false, -777},
      {"2147483647", INT_MAX, false, -777},
      {"2147483648", INT_MAX, false, -777},
      {"-2147483648", INT_MIN, false, -777},
      {"-2147483649", INT_MIN, false, -777},
      {"99999999999999999999999", INT_MAX, false, -777},
      {"-99999999999999999999999", INT_MIN, false, -777},
      {"007", 7, true, 7},
      {"1 2", 1, true, 1},
      {"0x10", 0, true, 16},
      {"5002", 5002, true, 20482},
      {"1A", 1, true, 26},
      {"0X", 0, false, -777},
      {"0xg", 0, false, -777},
      {"-1A", -1, true, -26},
      {"ffffffff", 0, false, -777},
      {"7fffffff", 7, true, INT_MAX},
      {"80000000", 80000000, false, -777},
      {" +1f", 1, true, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zelnora::ReadDecimal(c.text), c.decimal);
    int hex = -777;
    EXPECT_EQ(zelnora::ReadHex(c.text, hex), c.hexRead);
    EXPECT_EQ(hex, c.hex);
  }
}

// An empty line gives no fields, and empty fields between colons are kept. A single trailing colon
// adds no field, so ':' gives one empty field.
TEST(LineFields, FieldsAreCutAtEveryColon) {
  using Fields = std::vector<std::string_view>;
  EXPECT_EQ(zelnora::SplitFields(""), Fields{});
  EXPECT_EQ(zelnora::SplitFields("EN:2:W"), (Fields{"EN", "2", "W"}));
  EXPECT_EQ(zelnora::SplitFields("SW::ON:"), (Fields{"SW", "", "ON"}));
  EXPECT_EQ(zelnora::SplitFields(":"), Fields{""});
}

}  // namespace

// The UTF-8 and UTF-16 conversions: round trips, and what each reader makes
// of malformed input.
#include "text/unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(Unicode, CodePointsGoBothWays) {
  for (char32_t cp : {U'\0', U'A', U'\u00E9', U'\u20AC', U'\uFFFD', U'\U0001F6EB', U'\U0010FFFF'}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::string utf8;
    text::AppendUtf8(cp, utf8);
    std::size_t pos = 0;
    EXPECT_EQ(text::NextUtf8(utf8, pos), cp);
    EXPECT_EQ(pos, utf8.size());
    std::u16string utf16;
    text::AppendUtf16(cp, utf16);
    EXPECT_EQ(text::Utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(text::Utf16FromLittleEndian(text::Utf16ToLittleEndian(utf16)), utf16);
  }
}

TEST(Unicode, MalformedUtf8IsRefusedWithoutMoving) {
  const char* cases[] = {
      "\x80",              // a continuation byte first
      "\xC0\xAF",          // overlong two-byte form
      "\xE0\x80\xAF",      // overlong three-byte form
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xE2\x82",          // cut short
      "\xE2\x28\xA1",      // a bad continuation
  };
  for (const char* bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    std::size_t pos = 0;
    EXPECT_EQ(text::NextUtf8(bytes, pos), std::nullopt);
    EXPECT_EQ(pos, 0u);
  }
  std::size_t end = 1;
  EXPECT_EQ(text::NextUtf8("a", end), std::nullopt) << "at the end of the text";
}

TEST(Unicode, LoneSurrogatesAndOddBytesAreKeptSafe) {
  EXPECT_EQ(text::Utf16ToUtf8(u"a\xD800"
                              u"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(text::Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
  EXPECT_EQ(text::Utf16FromLittleEndian({0x41, 0x00, 0x42}), u"A") << "an odd last byte is left off";
}

}  // namespace

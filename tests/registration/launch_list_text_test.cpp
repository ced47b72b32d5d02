/*
 * Tests the text helpers used for launch lists. EncodingFromDeclaration maps a declared encoding
 * name to LaunchListEncoding, and EncodeText turns UTF-8 into the file's bytes. EscapeText escapes
 * markup characters, and DecodeText resolves entities, references and line ends. The encode and
 * decode helpers return std::nullopt when a value cannot be represented.
 */
#include "registration/LaunchListText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Encoding = LaunchListEncoding;

// Names match regardless of letter case. An empty name, meaning no declaration, gives UTF-8. Any
// name not listed, UTF-16 included, allows ASCII only.
TEST(LaunchListTextTest, DeclaredEncodings) {
  const std::vector<std::pair<std::string, Encoding>> cases = {
      {"", Encoding::Utf8},
      {"UTF-8", Encoding::Utf8},
      {"utf-8", Encoding::Utf8},
      {"Windows-1252", Encoding::Windows1252},
      {"WINDOWS-1252", Encoding::Windows1252},
      {"ISO-8859-1", Encoding::Latin1},
      {"Shift_JIS", Encoding::AsciiOnly},
      {"UTF-16", Encoding::AsciiOnly},
  };
  for (const auto& [name, encoding] : cases) EXPECT_EQ(EncodingFromDeclaration(name), encoding) << name;
}

// EncodeText refuses characters missing from the target encoding. It also refuses malformed,
// overlong or truncated UTF-8 and control characters, NUL included, that XML cannot hold.
TEST(LaunchListTextTest, EncodingText) {
  struct Case {
    const char* label;
    std::string utf8;
    Encoding encoding;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"ASCII everywhere", "C:\\a b.exe", Encoding::AsciiOnly, "C:\\a b.exe"},
      {"e acute in 1252", "caf\xc3\xa9", Encoding::Windows1252, "caf\xe9"},
      {"euro in 1252", "\xe2\x82\xac", Encoding::Windows1252, "\x80"},
      {"Y diaeresis in 1252", "\xc5\xb8", Encoding::Windows1252, "\x9f"},
      {"C1 control is not in 1252", "\xc2\x81", Encoding::Windows1252, std::nullopt},
      {"euro is not in Latin-1", "\xe2\x82\xac", Encoding::Latin1, std::nullopt},
      {"e acute in Latin-1", "\xc3\xa9", Encoding::Latin1, "\xe9"},
      {"Han in UTF-8", "\xe6\x97\xa5", Encoding::Utf8, "\xe6\x97\xa5"},
      {"Han in 1252", "\xe6\x97\xa5", Encoding::Windows1252, std::nullopt},
      {"malformed UTF-8", "caf\xe9", Encoding::Utf8, std::nullopt},
      {"overlong UTF-8", "\xc0\xaf", Encoding::Utf8, std::nullopt},
      {"truncated UTF-8", "\xe6\x97", Encoding::Utf8, std::nullopt},
      {"control character XML cannot hold", std::string("a\x01", 2), Encoding::Utf8, std::nullopt},
      {"NUL", std::string("a\0b", 3), Encoding::Utf8, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeText(c.utf8, c.encoding), c.bytes) << c.label;
}

TEST(LaunchListTextTest, EscapingAndDecodingAreInverse) {
  // Only &, < and > are escaped, so quotes stay literal. The > in ]]> becomes &gt; like any other.
  EXPECT_EQ(EscapeText("a&b<c>d\"e'f]]>"), "a&amp;b&lt;c&gt;d\"e'f]]&gt;");
  EXPECT_EQ(DecodeText(EscapeText("a&b<c>d\"e'f]]>"), Encoding::Utf8), "a&b<c>d\"e'f]]>");
}

// References become bytes of the target encoding. So a reference the encoding cannot hold, &#0;,
// an overlong reference, an unknown entity, a bare & or an upper-case X all fail. CR LF and a lone
// CR become LF, and other bytes pass through unchanged.
TEST(LaunchListTextTest, DecodingReferencesAndLineEnds) {
  struct Case {
    const char* label;
    std::string raw;
    Encoding encoding;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"predefined entities", "&lt;&gt;&amp;&quot;&apos;", Encoding::Utf8, "<>&\"'"},
      {"an upper-case X is no hex reference", "&#65;&#x42;&#X43;", Encoding::Utf8, std::nullopt},
      {"decimal and hex references", "&#65;&#x42;", Encoding::Utf8, "AB"},
      {"reference to a 1252 letter", "&#8364;&#233;", Encoding::Windows1252, "\x80\xe9"},
      {"reference to a UTF-8 letter", "&#x20AC;", Encoding::Utf8, "\xe2\x82\xac"},
      {"reference beyond 1252", "&#x65E5;", Encoding::Windows1252, std::nullopt},
      {"reference to NUL", "&#0;", Encoding::Utf8, std::nullopt},
      {"reference too long", "&#x0000000041;", Encoding::Utf8, std::nullopt},
      {"unknown entity", "&nbsp;", Encoding::Utf8, std::nullopt},
      {"no semicolon", "a & b", Encoding::Utf8, std::nullopt},
      {"CR LF and CR become LF", "a\r\nb\rc\n", Encoding::Utf8, "a\nb\nc\n"},
      {"bytes pass unchanged", "caf\xe9", Encoding::Windows1252, "caf\xe9"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeText(c.raw, c.encoding), c.text) << c.label;
}

}  // namespace

// Small string helpers shared by the program and the stand-ins. Case rules are
// ASCII only, whatever the process's locale: names in settings, registry keys
// and protocol words are ASCII, and a locale must not change what matches.
#pragma once
#include <string>
#include <string_view>

namespace text {

// What std::isspace counts as blank in the "C" locale.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// The text without leading and/or trailing characters from `blanks`.
std::string_view Trim(std::string_view text, std::string_view blanks = kWhitespace);
std::string_view TrimLeft(std::string_view text, std::string_view blanks = kWhitespace);
std::string_view TrimRight(std::string_view text, std::string_view blanks = kWhitespace);

char ToLower(char c);
char ToUpper(char c);
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

// Equal when compared with ASCII letters case-blind.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace text

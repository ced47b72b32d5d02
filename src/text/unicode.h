// UTF-8 and UTF-16 conversions for the Windows texts the program reads and
// writes (registry files, launch lists). Malformed input never throws: each
// reader says what it does with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Appends `cp` (at most U+10FFFF; the caller checks) as UTF-8.
void AppendUtf8(char32_t cp, std::string& out);

// The code point at `pos` of UTF-8 text, moving `pos` past it; nullopt (and
// `pos` unchanged) for a malformed, overlong, surrogate or cut sequence.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& pos);

// Appends `cp` (at most U+10FFFF) as one or two UTF-16 units.
void AppendUtf16(char32_t cp, std::u16string& out);

// UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-16LE bytes as units, an odd last byte left off, and back.
std::u16string Utf16FromLittleEndian(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> Utf16ToLittleEndian(std::u16string_view units);

}  // namespace text

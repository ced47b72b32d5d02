/*
 * Converts text between UTF-8 and the bytes of a launch list's declared encoding, one character at
 * a time. EncodeText turns text the system writes into file bytes. DecodeText reads character data
 * from the file: it copies plain bytes unchanged and passes only references through the same
 * per-character encoder. EscapeText prepares encoded text for use as character data. Every failure
 * yields nullopt, so a caller never gets a partly converted string.
 */
#include "registration/LaunchListText.h"

#include <array>
#include <cctype>

#include "text/text.h"
#include "text/unicode.h"

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// This is XML 1.0's Char range. Code points outside it, such as most control characters,
// surrogates and anything above 0x10FFFF, are refused before any encoding is tried.
bool IsXmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// One character in `encoding`, or false when it has none for it.
bool AppendEncoded(char32_t cp, LaunchListEncoding encoding, std::string& out) {
  if (!IsXmlChar(cp)) return false;
  // ASCII is written as one byte in every encoding, AsciiOnly included; only characters from 0x80
  // up depend on the encoding.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return true;
  }
  switch (encoding) {
    case LaunchListEncoding::Utf8:
      text::AppendUtf8(cp, out);
      return true;
    case LaunchListEncoding::Latin1:
      // Latin-1 carries every code point up to 0xFF, so 0x80 to 0x9F pass here as single bytes,
      // unlike under Windows-1252.
      if (cp > 0xFF) return false;
      out += static_cast<char>(cp);
      return true;
    case LaunchListEncoding::Windows1252:
      // From 0xA0 to 0xFF the code point is the byte. Below that, table index i stands for byte
      // 0x80 + i, and zero entries are skipped so they match nothing.
      if (cp >= 0xA0 && cp <= 0xFF) {
        out += static_cast<char>(cp);
        return true;
      }
      for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] != 0 && kWindows1252High[i] == cp) {
          out += static_cast<char>(0x80 + i);
          return true;
        }
      }
      return false;
    case LaunchListEncoding::AsciiOnly:
      return false;
  }
  return false;
}

std::optional<char32_t> ParseCharacterReference(std::string_view body) {
  // body is what stands between "&#" and ";"
  int base = 10;
  if (!body.empty() && body[0] == 'x') {
    base = 16;
    body.remove_prefix(1);
  }
  // At most eight digits keep the value within 32 bits, since eight hex digits reach 0xFFFFFFFF;
  // the range is checked later by IsXmlChar. Only a lowercase "x" marks hexadecimal: "x41" gives
  // 0x41, "65" gives 65, and "X41" fails.
  if (body.empty() || body.size() > 8) return std::nullopt;
  char32_t value = 0;
  for (char c : body) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
  }
  return value;
}

}  // namespace

LaunchListEncoding EncodingFromDeclaration(std::string_view name) {
  const std::string lower = text::ToLower(name);
  // Names are compared after lowercasing, so "UTF-8" and "Cp1252" match. A declaration without an
  // encoding gives UTF-8, and any name not listed falls to AsciiOnly.
  if (lower.empty() || lower == "utf-8" || lower == "utf8") return LaunchListEncoding::Utf8;
  if (lower == "windows-1252" || lower == "cp1252" || lower == "x-cp1252") return LaunchListEncoding::Windows1252;
  if (lower == "iso-8859-1" || lower == "latin1" || lower == "iso_8859-1" || lower == "l1")
    return LaunchListEncoding::Latin1;
  return LaunchListEncoding::AsciiOnly;
}

std::optional<std::string> EncodeText(std::string_view utf8, LaunchListEncoding encoding) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> cp = text::NextUtf8(utf8, pos);
    if (!cp || !AppendEncoded(*cp, encoding, out)) return std::nullopt;
  }
  return out;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::optional<std::string> DecodeText(std::string_view raw, LaunchListEncoding encoding) {
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const char c = raw[pos];
    // A lone CR or a CR LF pair becomes one LF, as an XML parser sees it, so "a\r\nb" and "a\rb"
    // both decode to "a\nb".
    if (c == '\r') {
      out += '\n';
      pos += (pos + 1 < raw.size() && raw[pos + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c != '&') {
      out += c;
      ++pos;
      continue;
    }
    // A reference runs to the next ";". An "&" with no ";" after it, an unknown or empty name, or
    // an unencodable character reference fails the whole text.
    const std::size_t semicolon = raw.find(';', pos);
    if (semicolon == std::string_view::npos) return std::nullopt;
    const std::string_view name = raw.substr(pos + 1, semicolon - pos - 1);
    pos = semicolon + 1;
    if (name == "amp")
      out += '&';
    else if (name == "lt")
      out += '<';
    else if (name == "gt")
      out += '>';
    else if (name == "quot")
      out += '"';
    else if (name == "apos")
      out += '\'';
    else if (!name.empty() && name[0] == '#') {
      const std::optional<char32_t> cp = ParseCharacterReference(name.substr(1));
      if (!cp || !AppendEncoded(*cp, encoding, out)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

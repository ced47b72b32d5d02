// The launch lists' text as bytes in the file's own encoding. Other add-ons'
// entries are kept exactly as they were read, so the document is never
// decoded as a whole; only the text the system writes or compares is
// converted.
#pragma once
#include <optional>
#include <string>
#include <string_view>

enum class LaunchListEncoding {
  Utf8,
  Windows1252,
  Latin1,
  AsciiOnly,  // an encoding this system does not know: only ASCII is safe to write
};

// The encoding that an XML declaration's `encoding` names; no name means UTF-8.
LaunchListEncoding EncodingFromDeclaration(std::string_view name);

// UTF-8 text as bytes of `encoding`, or nullopt when the text is not UTF-8
// or holds a character that the encoding cannot carry.
std::optional<std::string> EncodeText(std::string_view utf8, LaunchListEncoding encoding);

// Character data with "&", "<" and ">" escaped.
std::string EscapeText(std::string_view text);

// Character data as it appears in the file, with line ends normalised and
// entity and character references replaced, as bytes of `encoding`; nullopt
// for a reference that is malformed or not representable.
std::optional<std::string> DecodeText(std::string_view raw, LaunchListEncoding encoding);

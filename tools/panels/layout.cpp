/*
 * Reads a board layout, meaning which board type and optional name sits in each connector, from
 * inline text or from a file. ParseLayout cuts the text into lines, drops "#" comments, splits
 * each line on commas and hands every non-empty entry to ParseEntry. It then rejects repeated
 * connectors and "none" mixed with entries, and sorts by connector. LoadLayout picks inline text
 * or a file and caps file reads at 64 KiB. On any failure the caller's layout is left untouched
 * and error holds the reason.
 */
#include "layout.h"

#include <algorithm>
#include <fstream>

#include "text/text.h"

namespace panels {

namespace {

constexpr size_t kMaxNameLength = 32;
constexpr size_t kMaxLayoutFileBytes = size_t{64} * 1024;

// Blanks around a layout's names and numbers.
std::string_view Trim(std::string_view line) { return text::Trim(line, " \t\r"); }

bool ParseHexType(std::string_view text, int& value) {
  // The prefix is stripped only when digits follow it, so "0x" alone stays and then fails on the
  // 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  // At most four digits keeps the value within 0..0xFFFF; for example "0x5002" becomes "5002" and
  // then 20482.
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value * 16 + digit;
  }
  return true;
}

bool ValidName(std::string_view name) {
  // An empty name passes, which stands for the panel kind's default name.
  if (name.size() > kMaxNameLength) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c >= 0x20 && c <= 0x7E && c != ':' && c != ',' && c != '=' && c != '#'; });
}

bool ParseEntry(std::string_view text, LayoutEntry& entry, std::string& error) {
  const size_t equals = text.find('=');
  const std::string_view connector = Trim(text.substr(0, equals));
  // When there is no '=', substr(0, npos) is the whole entry, so the npos test is what rejects it.
  // A single digit is required, so "10=5002" fails.
  if (equals == std::string_view::npos || connector.size() != 1 || connector[0] < '1' || connector[0] > '8') {
    error = "layout entry \"" + std::string(text) + "\": expected <connector 1-8>=<hex type>[:<name>]";
    return false;
  }
  entry.connector = connector[0] - '0';
  std::string_view rest = text.substr(equals + 1);
  const size_t colon = rest.find(':');
  const std::string_view type = Trim(rest.substr(0, colon));
  if (!ParseHexType(type, entry.typeCode)) {
    error = "layout entry \"" + std::string(text) + "\": board type must be 1 to 4 hexadecimal digits";
    return false;
  }
  // With no colon the name is empty; blanks after the colon are trimmed.
  entry.name = colon == std::string_view::npos ? std::string() : std::string(Trim(rest.substr(colon + 1)));
  if (!ValidName(entry.name)) {
    error = "layout entry \"" + std::string(text) + "\": name must be at most 32 printable characters without : , = #";
    return false;
  }
  return true;
}

}  // namespace

Layout DefaultLayout() { return {{1, 0x5002, ""}, {2, 0x5006, ""}, {3, 0x5005, ""}, {4, 0x5007, ""}, {5, 0x5003, ""}}; }

bool ParseLayout(std::string_view text, Layout& layout, std::string& error) {
  Layout parsed;
  bool sawNone = false;
  while (!text.empty()) {
    const size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    // A last line without an LF is still parsed.
    text = lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 1);
    // The comment is cut before comma splitting, so a "#" ends the rest of the line, including any
    // later entries.
    line = line.substr(0, line.find('#'));
    while (!line.empty()) {
      const size_t comma = line.find(',');
      const std::string_view entry = Trim(line.substr(0, comma));
      line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
      // Empty pieces from ",," or a trailing comma are skipped.
      if (entry.empty()) continue;
      if (entry == "none") {
        sawNone = true;
        continue;
      }
      LayoutEntry parsedEntry;
      if (!ParseEntry(entry, parsedEntry, error)) return false;
      // Connectors are limited to 1..8 and repeats are rejected, so this linear scan covers at
      // most eight entries.
      const bool duplicate = std::any_of(parsed.begin(), parsed.end(),
                                         [&](const LayoutEntry& e) { return e.connector == parsedEntry.connector; });
      if (duplicate) {
        error = "connector " + std::to_string(parsedEntry.connector) + " appears twice in the layout";
        return false;
      }
      parsed.push_back(std::move(parsedEntry));
    }
  }
  // "none" may appear more than once, but any real entry next to it fails.
  if (sawNone && !parsed.empty()) {
    error = "layout \"none\" cannot have entries";
    return false;
  }
  std::sort(parsed.begin(), parsed.end(), [](const auto& a, const auto& b) { return a.connector < b.connector; });
  // Assigned only here, after every check has passed.
  layout = std::move(parsed);
  return true;
}

bool LoadLayout(const std::string& argument, Layout& layout, std::string& error) {
  // Because any text with '=' is parsed inline, a file name containing '=' is never opened.
  if (argument.find('=') != std::string::npos || Trim(argument) == "none") return ParseLayout(argument, layout, error);
  std::ifstream file(argument, std::ios::binary);
  if (!file) {
    error = "cannot read layout file \"" + argument + "\"";
    return false;
  }
  std::string text;
  // One byte more than the limit is requested, so a short read proves the file fits, and a full
  // read means it is too large.
  text.resize(kMaxLayoutFileBytes + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > kMaxLayoutFileBytes) {
    error = "layout file \"" + argument + "\" is larger than 64 KiB";
    return false;
  }
  if (!ParseLayout(text, layout, error)) {
    // The file name is prefixed so the message shows which file failed.
    error = argument + ": " + error;
    return false;
  }
  return true;
}

}  // namespace panels

#include "page_input.h"

#include <vector>

namespace panels::web {

namespace {

constexpr size_t kMaxInputLength = 64;

std::vector<std::string_view> SplitBlanks(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

// One to three digits, optionally after a minus sign.
bool IsSmallNumber(std::string_view word, bool signAllowed) {
  if (signAllowed && !word.empty() && word.front() == '-') word.remove_prefix(1);
  if (word.empty() || word.size() > 3) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> PageInputCommand(std::string_view body, std::string& error) {
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (body.size() > kMaxInputLength) {
    error = "input too long";
    return std::nullopt;
  }
  const auto words = SplitBlanks(body);
  const bool click =
      words.size() == 3 && words[0] == "click" && IsSmallNumber(words[1], false) && IsSmallNumber(words[2], false);
  const bool turn = words.size() == 4 && words[0] == "turn" && IsSmallNumber(words[1], false) &&
                    IsSmallNumber(words[2], false) && IsSmallNumber(words[3], true);
  if (!click && !turn) {
    error = "expected \"click C S\" or \"turn C E N\"";
    return std::nullopt;
  }
  return std::string(body);
}

}  // namespace panels::web

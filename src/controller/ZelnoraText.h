// Text helpers shared by the controller line parsers.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zelnora {

// Cuts `text` at every ':'. An empty text has no fields, a ':' at the very end
// starts no empty last field, and "::" gives an empty field between. The
// fields are views of `text`.
std::vector<std::string_view> SplitFields(std::string_view text);

// Reads an integer the way a formatted stream extraction does: blanks
// skipped, an optional sign, then digits up to the first other character.
// A text that does not begin with a number reads as 0.
int ReadDecimal(std::string_view text);

// The same in base 16; false (and `value` untouched) when the text does not
// begin with a hexadecimal number.
bool ReadHex(std::string_view text, int& value);

// The connector a digit character names: '0' to '9' give 0 to 9, any other 0.
int ConnectorOfDigit(char c);

}  // namespace zelnora

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace panels {

// One command line from the client, as the controller accepts it:
//   B<n>:LED:<led>:ON|OFF     B<n>:7SEGMENT:<first digit>:<text>
//   B<n>:DISPLAYTEST:ON|OFF   B<n>:RESEND     B<n>:CLEAR
struct ClientCommand {
  enum class Kind { Led, SevenSegment, DisplayTest, Resend, Clear };
  Kind kind = Kind::Clear;
  int connector = 0;  // 1..8
  int number = 0;     // LED index or first digit
  bool on = false;    // LED and DISPLAYTEST
  std::string text;   // 7SEGMENT text, unchanged
};

struct ClientCommandParse {
  std::optional<ClientCommand> command;
  std::string error;  // why the line was refused, when command is empty
};

// Parses one received line without its LF. The line must end in CR; numbers
// are decimal without sign or leading zeros; keywords are upper case.
ClientCommandParse ParseClientCommand(std::string_view line);

}  // namespace panels

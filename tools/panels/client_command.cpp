/*
 * Turns one line received from the client into a ClientCommand, or into a refusal with its reason.
 * ParseClientCommand first drops and checks the final CR and the printable range, then reads the
 * "B<n>:" board prefix. After that, TakeField cuts ":"-separated fields off the front, and its
 * hadColon flag tells whether another field follows. ReadNumber and ReadOnOff turn single fields
 * into values. Each command branch either returns a refusal or fills in the command's kind, with
 * the connector already set from the prefix.
 */
#include "client_command.h"

namespace panels {

namespace {

// A refusal is a parse with no command and a non-empty reason.
ClientCommandParse Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

// Cuts the text up to the next ":" (or the end) off the front of rest.
std::string_view TakeField(std::string_view& rest, bool& hadColon) {
  // For "3:ON" the field is "3", rest becomes "ON" and hadColon is true. For "ON" the field is
  // "ON", rest becomes empty and hadColon is false, since substr with npos takes everything.
  const size_t colon = rest.find(':');
  hadColon = colon != std::string_view::npos;
  std::string_view field = rest.substr(0, colon);
  rest = hadColon ? rest.substr(colon + 1) : std::string_view{};
  return field;
}

std::optional<int> ReadNumber(std::string_view field) {
  // At most three digits, so values run from 0 to 999.
  if (field.empty() || field.size() > 3) return std::nullopt;
  // A leading zero is refused except for "0" itself: "07" is refused, while "0" gives 0.
  if (field.size() > 1 && field.front() == '0') return std::nullopt;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<bool> ReadOnOff(std::string_view field) {
  // Only upper-case ON and OFF are accepted; "on" is refused.
  if (field == "ON") return true;
  if (field == "OFF") return false;
  return std::nullopt;
}

}  // namespace

ClientCommandParse ParseClientCommand(std::string_view line) {
  // The LF has already been removed by the caller, so a valid line's last character is CR.
  if (line.empty() || line.back() != '\r') return Refuse("line does not end in CR LF");
  line.remove_suffix(1);
  // After the CR is dropped, only printable ASCII from space to '~' may remain.
  for (unsigned char c : line)
    if (c < 0x20 || c > 0x7E) return Refuse("non-printable character in line");

  if (line.size() < 3 || line[0] != 'B' || line[1] < '1' || line[1] > '8' || line[2] != ':')
    return Refuse("line does not start with a board prefix B1 to B8 and \":\"");

  ClientCommand command;
  // The connector is the single digit after 'B', from 1 to 8.
  command.connector = line[1] - '0';
  std::string_view rest = line.substr(3);
  bool more = false;
  // `more` is true when anything, even an empty field, follows the command word.
  const std::string_view word = TakeField(rest, more);

  if (word == "LED") {
    bool hasState = false;
    // `hasState` is true only when a colon follows the LED number, that is, when there is a state
    // field at all.
    const auto led = ReadNumber(TakeField(rest, hasState));
    if (!led) return Refuse("LED index is not a number");
    if (!hasState) return Refuse("LED without ON or OFF");
    bool extra = false;
    const auto on = ReadOnOff(TakeField(rest, extra));
    // A further colon after the state, as in "LED:3:ON:X", makes `extra` true and the line is
    // refused.
    if (!on || extra) return Refuse("LED state is not ON or OFF");
    command.kind = ClientCommand::Kind::Led;
    command.number = *led;
    command.on = *on;
  } else if (word == "7SEGMENT") {
    bool hasText = false;
    const auto first = ReadNumber(TakeField(rest, hasText));
    if (!first) return Refuse("7SEGMENT digit is not a number");
    if (!hasText) return Refuse("7SEGMENT without text");
    command.kind = ClientCommand::Kind::SevenSegment;
    command.number = *first;
    // For "B1:7SEGMENT:1:118.000:x" the number is 1 and the text is "118.000:x".
    command.text = std::string(rest);  // the rest of the line, ":" included
  } else if (word == "DISPLAYTEST") {
    bool extra = false;
    // Without a colon after the word there is no state field, so `on` stays empty and the line is
    // refused.
    const auto on = more ? ReadOnOff(TakeField(rest, extra)) : std::nullopt;
    if (!on || extra) return Refuse("DISPLAYTEST state is not ON or OFF");
    command.kind = ClientCommand::Kind::DisplayTest;
    command.on = *on;
  } else if (word == "RESEND" || word == "CLEAR") {
    // "RESEND:" with a trailing colon counts as having arguments and is refused.
    if (more) return Refuse(std::string(word) + " takes no arguments");
    command.kind = word == "RESEND" ? ClientCommand::Kind::Resend : ClientCommand::Kind::Clear;
  } else {
    return Refuse("unknown command");
  }
  return {std::move(command), {}};
}

}  // namespace panels

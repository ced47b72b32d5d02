// Which SimConnect protocol version an Open uses. A version fixed by the
// SimConnect.cfg section, or else by the program's settings, is always used.
// Otherwise ("auto") the newest is tried first, and each Open the server
// refuses (a version-mismatch exception, or the link ending before any
// answer) moves the next Open one version down, wrapping from the oldest back
// to the newest; an answered Open keeps its version for the next ones. So a
// simulator of the 2024 generation gets 6, one of 2020 gets 5 on the second
// try, and the FSX family gets 4 on the third.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/win_types.h"

namespace simconnect {

// The version for the next Open; `fixedByConfig` is the cfg section's choice.
std::uint32_t ProtocolVersionToOpenWith(std::optional<std::uint32_t> fixedByConfig);

// What became of an Open sent with `version`.
void OnOpenAnswered(std::uint32_t version);
void OnOpenRefused(std::uint32_t version);

// The program's own choice, where the cfg section makes none: a version, or
// nullopt for "auto". Also starts negotiation afresh. Until it is made, the
// library opens with protocol 4, as the FSX SP2 client library does.
void SetProtocolVersionChoice(std::optional<std::uint32_t> version);

// The version an open handle speaks; nullopt for a handle that is not open.
std::optional<std::uint32_t> ProtocolVersionOf(HANDLE handle);

}  // namespace simconnect

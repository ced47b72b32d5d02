// What the connected simulator can do, as its answer to Open tells: the one
// place where the FSX family and the newer simulators are told apart. Code
// that behaves differently on them asks this (SimulatorProfileOf), never a
// version number.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/win_types.h"
#include "simconnect/simconnect.h"

namespace simconnect {

struct SimulatorProfile {
  std::string name;                   // as the simulator calls itself
  std::uint32_t protocolVersion = 4;  // of our packets on this connection
  bool showsMenus = true;             // in-simulator text menus and texts
  bool has833Channels = false;        // COM radios with 8.33 kHz channels
  bool hasTransponderState = false;   // a transponder mode that can be set

  // From the Open answer and the protocol version the connection speaks.
  static SimulatorProfile FromOpenAnswer(const SIMCONNECT_RECV_OPEN& open, std::uint32_t protocolVersion);

  // For the log: "KittyHawk over protocol 5: no menus, 8.33 kHz COM, transponder state".
  std::string Describe() const;
};

// The profile of the simulator an open handle reached, once it answered Open;
// nullopt before that, or for a handle that is not open. Any thread.
std::optional<SimulatorProfile> SimulatorProfileOf(HANDLE handle);

}  // namespace simconnect

#include "simconnect/simulator_profile.h"

#include <cstring>

namespace simconnect {

SimulatorProfile SimulatorProfile::FromOpenAnswer(const SIMCONNECT_RECV_OPEN& open, std::uint32_t protocolVersion) {
  SimulatorProfile profile;
  profile.name.assign(open.szApplicationName, strnlen(open.szApplicationName, sizeof open.szApplicationName));
  profile.protocolVersion = protocolVersion;
  // The FSX family's SimConnect is 10.x (Prepar3D's too, on this protocol);
  // Microsoft Flight Simulator 2020 answers 11.x, 2024 a later one. A server
  // that took a protocol above 4 is one of those as well.
  const bool newer = open.dwSimConnectVersionMajor >= 11 || protocolVersion >= 5;
  profile.showsMenus = !newer;
  profile.has833Channels = newer;
  profile.hasTransponderState = newer;
  return profile;
}

std::string SimulatorProfile::Describe() const {
  std::string text = (name.empty() ? std::string("an unnamed simulator") : name) + " over protocol " +
                     std::to_string(protocolVersion) + ": ";
  text += showsMenus ? "menus" : "no menus";
  if (has833Channels) text += ", 8.33 kHz COM";
  if (hasTransponderState) text += ", transponder state";
  return text;
}

}  // namespace simconnect

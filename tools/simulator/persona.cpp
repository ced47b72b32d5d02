#include "persona.h"

#include <vector>

#include "simulator_core.h"

namespace zelsim {
namespace {

// The newer simulators' values are those their SimConnect is reported to
// answer with. Whether the 2024 simulator still takes protocol 4 is not
// known: its persona does not, the harder case for a client.
const std::vector<Persona>& Personas() {
  static const std::vector<Persona> personas = {
      // key, name, application version, SimConnect version, protocols, header version, texts and menus,
      // newer aircraft
      {"fsx", kSimulatorName, {1, 0, 0, 0}, {10, 0, 61259, 0}, 2, 4, 0, true, false},
      {"p3d4", std::string(kSimulatorName) + " (Prepar3D v4)", {4, 5, 0, 0}, {10, 0, 61259, 0}, 2, 4, 0, true, false},
      {"msfs2020", "KittyHawk", {11, 0, 282174, 999}, {11, 0, 62651, 3}, 4, 5, 5, false, true},
      {"msfs2024", "SunRise", {12, 0, 282174, 999}, {12, 2, 282174, 999}, 5, 6, 6, false, true},
  };
  return personas;
}

}  // namespace

std::optional<Persona> FindPersona(std::string_view key) {
  for (const Persona& p : Personas()) {
    if (p.key == key) return p;
  }
  return std::nullopt;
}

std::string PersonaKeys() {
  std::string keys;
  for (const Persona& p : Personas()) keys += (keys.empty() ? "" : "|") + p.key;
  return keys;
}

}  // namespace zelsim

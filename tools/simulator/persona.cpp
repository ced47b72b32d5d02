#include "persona.h"

#include "simulator_core.h"

namespace zelsim {
namespace {

// The newer simulators' values are those their SimConnect is reported to
// answer with; the stand-in's own name stays in the FSX-family personas.
Persona Fsx() {
  Persona p;
  p.key = "fsx";
  p.appName = kSimulatorName;
  p.appVersion[0] = 1;
  p.simConnectVersion[0] = 10;
  p.simConnectVersion[2] = 61259;
  return p;
}

Persona Prepar3dV4() {
  Persona p = Fsx();
  p.key = "p3d4";
  p.appName = std::string(kSimulatorName) + " (Prepar3D v4)";
  p.appVersion[0] = 4;
  p.appVersion[1] = 5;
  return p;
}

Persona Msfs2020() {
  Persona p;
  p.key = "msfs2020";
  p.appName = "KittyHawk";
  p.appVersion[0] = 11;
  p.appVersion[2] = 282174;
  p.appVersion[3] = 999;
  p.simConnectVersion[0] = 11;
  p.simConnectVersion[2] = 62651;
  p.simConnectVersion[3] = 3;
  // It takes the FSX SP2 protocol too; it speaks its own in its headers.
  p.oldestProtocol = 4;
  p.newestProtocol = 5;
  p.headerVersion = 5;
  p.showsMenus = false;
  return p;
}

// Whether the 2024 simulator still takes protocol 4 is not known: this one
// does not, the harder case for a client.
Persona Msfs2024() {
  Persona p = Msfs2020();
  p.key = "msfs2024";
  p.appName = "SunRise";
  p.appVersion[0] = 12;
  p.simConnectVersion[0] = 12;
  p.simConnectVersion[1] = 2;
  p.simConnectVersion[2] = 282174;
  p.simConnectVersion[3] = 999;
  p.oldestProtocol = 5;
  p.newestProtocol = 6;
  p.headerVersion = 6;
  return p;
}

}  // namespace

std::optional<Persona> FindPersona(std::string_view key) {
  for (Persona (*make)() : {Fsx, Prepar3dV4, Msfs2020, Msfs2024}) {
    Persona p = make();
    if (p.key == key) return p;
  }
  return std::nullopt;
}

std::string PersonaKeys() { return "fsx|p3d4|msfs2020|msfs2024"; }

}  // namespace zelsim

// Which simulator the stand-in plays (--as): what it answers to Open, which
// protocol versions it takes, the version it writes in its message headers,
// and whether it shows texts and menus.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelsim {

struct Persona {
  std::string key;  // as --as names it
  std::string appName;
  std::uint32_t appVersion[4] = {};
  std::uint32_t simConnectVersion[4] = {};
  std::uint32_t oldestProtocol = 2;
  std::uint32_t newestProtocol = 4;
  // Written in every message header; 0 echoes the client's protocol.
  std::uint32_t headerVersion = 0;
  bool showsMenus = true;  // texts and menus; otherwise they are taken and ignored
  // COM spacing modes, the transponder state and the events that go with them
  bool newerAircraft = false;
};

// "fsx" (the default), "p3d4", "msfs2020", "msfs2024"; nullopt for others.
std::optional<Persona> FindPersona(std::string_view key);

// The keys, for the usage text: "fsx|p3d4|msfs2020|msfs2024".
std::string PersonaKeys();

}  // namespace zelsim

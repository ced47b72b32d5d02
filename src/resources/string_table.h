// The executable's string table.
#pragma once
#include <string>

namespace resources {

constexpr unsigned IDP_SOCKETS_INIT_FAILED = 104;

// The string of that id, or empty when there is none. For the start-up's
// sockets check (string 104), still to be built.
std::string LoadString(unsigned id);

}  // namespace resources

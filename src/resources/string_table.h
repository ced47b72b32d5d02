// The executable's string table.
#pragma once
#include <string>

namespace resources {

constexpr unsigned IDP_SOCKETS_INIT_FAILED = 104;

// The string of that id, or empty when there is none.
std::string LoadString(unsigned id);

}  // namespace resources

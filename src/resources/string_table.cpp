#include "resources/string_table.h"

namespace resources {

std::string LoadString(unsigned id) {
  switch (id) {
    case IDP_SOCKETS_INIT_FAILED:
      return "Windows sockets initialization failed.";
    default:
      return {};
  }
}

}  // namespace resources

// Where named kernel-object stand-ins (lock files) live for this user.
#pragma once
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR, else a per-user folder under /tmp; `name` appended.
std::string RuntimeObjectPath(const std::string& name);

}  // namespace platform

// Where the named kernel-object stand-ins (lock and event files) live for this user.
#pragma once
#include <optional>
#include <string>

namespace platform {

// `name` in $XDG_RUNTIME_DIR, else in a folder "zelnora-<uid>" under $TMPDIR (or
// /tmp) that is made private to this user. Since other users can write to the
// temporary folder, that folder is refused unless it is a real folder (not a
// symbolic link) owned by this user with no access for anybody else.
// std::nullopt, with the reason in `error`, when no safe folder can be had.
std::optional<std::string> RuntimeObjectPath(const std::string& name, std::string* error = nullptr);

}  // namespace platform

// File locations of the user and of the running program.
#pragma once
#include <string>

namespace platform {

// The user's roaming application-data folder: $APPDATA, else $XDG_CONFIG_HOME,
// else ~/.config. Not created here.
std::string GetAppDataFolder();

// The user's home folder ($HOME, else the password database), or empty.
std::string GetHomeFolder();

// Full path of the running executable, or empty when it cannot be found.
std::string GetExecutablePath();

// Creates `path` with every missing parent. An existing folder is no error.
[[nodiscard]] bool CreateDirectories(const std::string& path);

// Joins a folder and a name with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform

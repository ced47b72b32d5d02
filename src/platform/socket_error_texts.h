// The texts Windows shows for the socket error numbers of socket_errors.h,
// for a platform that has none of its own (or lacks some).
#pragma once
#include <optional>
#include <string>

namespace platform {

// Windows' text for `code`, without a line break; nullopt for other numbers.
std::optional<std::string> WindowsSocketErrorText(int code);

}  // namespace platform

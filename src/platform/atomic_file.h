// Whole-file replacement that a crash can never leave half written.
#pragma once
#include <string>

namespace platform {

// Writes `content` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. Returns false (and leaves `path` untouched) on failure.
bool WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace platform

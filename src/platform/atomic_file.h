// Whole-file replacement that a crash can never leave half written.
#pragma once
#include <string>

namespace platform {

// Writes `content` to a temporary file beside the file, flushes it to disk and
// renames it over the file. A symbolic link at `path` is followed, so its target
// is replaced and the link stays; the file keeps its permissions. Temporary
// files left behind by writers that were killed are removed. Returns false (and
// leaves the file untouched) on failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace platform

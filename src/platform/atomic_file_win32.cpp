#include "platform/atomic_file.h"

#include "platform/staged_file.h"

namespace platform {

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  StagedFile file(path);
  std::string error;
  return file.Write(content, error) && file.Commit(error);
}

}  // namespace platform

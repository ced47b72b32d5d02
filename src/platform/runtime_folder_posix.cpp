#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string RuntimeObjectPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime && *runtime) {
    folder = runtime;
  } else {
    folder = "/tmp/zelnora-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
  }
  return folder + "/" + name;
}

}  // namespace platform

#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::optional<std::string> Refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

// The per-user folder in the shared temporary folder: made 0700 if missing and
// checked without following a symbolic link, so another user can neither hold it
// nor redirect what is opened in it.
std::optional<std::string> PrivateTemporaryFolder(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/zelnora-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Refuse(error, "The folder " + folder + " cannot be created: " + std::strerror(errno) + ".");
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return Refuse(error, "The folder " + folder + " cannot be examined: " + std::strerror(errno) + ".");
  if (!S_ISDIR(info.st_mode)) return Refuse(error, "The folder " + folder + " is not a folder.");
  if (info.st_uid != ::getuid()) return Refuse(error, "The folder " + folder + " belongs to another user.");
  if ((info.st_mode & 077) != 0)
    return Refuse(error, "The folder " + folder + " is open to other users; it must be private (mode 0700).");
  return folder;
}

}  // namespace

std::optional<std::string> RuntimeObjectPath(const std::string& name, std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/" + name;
  std::optional<std::string> folder = PrivateTemporaryFolder(error);
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

}  // namespace platform

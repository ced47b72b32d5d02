#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/runtime_folder.h"

namespace platform {
namespace {

// The lock is an flock on a file named after the mutex: the kernel drops it
// with the last descriptor, so a crashed owner never blocks a new one.
class FlockMutex : public NamedMutex {
 public:
  explicit FlockMutex(int fd) : fd_(fd) {}
  ~FlockMutex() override { ::close(fd_); }

 private:
  int fd_;
};

int OpenLockFile(const std::string& name) {
  std::string path = RuntimeObjectPath(name + ".lock");
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

bool NamedMutex::Exists(const std::string& name) {
  int fd = OpenLockFile(name);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);  // also drops our probe lock
  return held;
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name) {
  int fd = OpenLockFile(name);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FlockMutex>(fd);
}

}  // namespace platform

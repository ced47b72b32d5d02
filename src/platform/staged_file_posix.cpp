#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/staged_file.h"

namespace platform {

namespace {

std::string ErrorText(int code) { return std::strerror(code); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

StagedFile::StagedFile(std::string path) : path_(std::move(path)) {}

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Write(const std::string& content, std::string& error) {
  static std::atomic<unsigned> counter{0};
  Discard();
  const std::string temporary = path_ + ".new." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = ErrorText(errno);
    return false;
  }
  int failure = 0;
  const char* next = content.data();
  std::size_t left = content.size();
  while (left > 0 && failure == 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    error = ErrorText(failure);
    return false;
  }
  temporary_ = temporary;
  return true;
}

bool StagedFile::Commit(std::string& error) {
  if (temporary_.empty()) {
    error = "nothing was written";
    return false;
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = ErrorText(errno);
    Discard();
    return false;
  }
  temporary_.clear();
  // The rename itself reaches the disk with the folder.
  const int folder = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void StagedFile::Discard() {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace platform

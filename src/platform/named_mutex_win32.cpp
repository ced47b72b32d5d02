#include "platform/named_mutex.h"

#include <windows.h>

namespace platform {
namespace {

// A named kernel mutex: it lives while any process holds a handle to it, and
// the system closes the handles of a process that ends, crashed or not.
class KernelMutex : public NamedMutex {
 public:
  explicit KernelMutex(HANDLE handle) : handle_(handle) {}
  ~KernelMutex() override {
    ::ReleaseMutex(handle_);
    ::CloseHandle(handle_);
  }

 private:
  HANDLE handle_;
};

}  // namespace

bool NamedMutex::Exists(const std::string& name) {
  HANDLE handle = ::OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (handle == nullptr) return false;
  ::CloseHandle(handle);
  return true;
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name) {
  HANDLE handle = ::CreateMutexA(nullptr, TRUE, name.c_str());
  if (handle == nullptr) return nullptr;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {  // opened another process's mutex
    ::CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<KernelMutex>(handle);
}

}  // namespace platform

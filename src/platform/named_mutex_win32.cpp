#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/win32_error_text.h"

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

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool* heldElsewhere, std::string* error) {
  if (heldElsewhere) *heldElsewhere = false;
  // Creating and finding it created by another process are one system call.
  HANDLE handle = ::CreateMutexA(nullptr, TRUE, name.c_str());
  if (handle == nullptr) {
    if (error) *error = "The instance mutex cannot be created: " + Win32ErrorText(::GetLastError()) + ".";
    return nullptr;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {  // opened another process's mutex
    ::CloseHandle(handle);
    if (heldElsewhere) *heldElsewhere = true;
    return nullptr;
  }
  return std::make_unique<KernelMutex>(handle);
}

}  // namespace platform

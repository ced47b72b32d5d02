// A process-wide named lock used to keep a single instance running. The system
// releases it when the owning process ends, so a crashed instance never blocks
// the next start.
#pragma once
#include <memory>
#include <string>

namespace platform {

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;  // releases the lock

  // True when another live process holds the mutex of that name.
  static bool Exists(const std::string& name);
  // Creates and takes the mutex; nullptr when it is held by another process
  // or cannot be created.
  static std::unique_ptr<NamedMutex> Create(const std::string& name);
};

}  // namespace platform

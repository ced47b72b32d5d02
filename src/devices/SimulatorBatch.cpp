#include "devices/SimulatorBatch.h"

#include <cstdio>

HRESULT SimulatorBatch::Check(HRESULT result, const char* what) {
  ++calls_;
  if (FAILED(result)) {
    if (failures_ == 0) {
      firstError_ = result;
      firstFailed_ = what ? what : "";
    }
    ++failures_;
  }
  return result;
}

std::string SimulatorBatch::Describe() const {
  if (failures_ == 0) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%d of %d SimConnect calls failed, the first (", failures_, calls_);
  char error[32];
  std::snprintf(error, sizeof error, ") with %.08X", static_cast<unsigned>(firstError_));
  return text + std::string(firstFailed_) + error;
}

// The results of SimConnect calls made together (a device's registrations),
// so that a batch on a broken link is logged once, not once per call.
#pragma once
#include <string>

#include "simconnect/simconnect.h"

class SimulatorBatch {
 public:
  // Keeps the outcome of one call; `what` names it (a variable or event
  // name) and must outlive the batch. Returns `result`.
  HRESULT Check(HRESULT result, const char* what);

  bool Failed() const { return failures_ != 0; }
  // "3 of 15 SimConnect calls failed, the first (COM ACTIVE FREQUENCY:1) with 80004005"; empty when none failed.
  std::string Describe() const;

 private:
  int calls_ = 0;
  int failures_ = 0;
  HRESULT firstError_ = S_OK;
  const char* firstFailed_ = "";
};

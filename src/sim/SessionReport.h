// What the log and a user at a terminal are told about the simulator
// connection: where it is opened, whether its server answers, why a run ends.
#pragma once
#include <string>

#include "log/ModuleLog.h"
#include "sim/OpenAnswerWatch.h"
#include "simconnect/simconnect.h"

class CSessionReport {
 public:
  explicit CSessionReport(CModuleLog& log) : log_(log) {}

  // Where SimConnect will be opened, with where that came from; keeps the
  // address for the texts below.
  std::string DescribeTarget();
  const std::string& Address() const { return address_; }

  // Reports what `watch` saw change; true when the server never answered and
  // the connection is to be opened anew. `answered`: a message has arrived.
  bool Watch(COpenAnswerWatch& watch, bool answered);

  // Why the run ends, for the user.
  static std::string EndReason(HRESULT result, bool simulatorQuit);

 private:
  CModuleLog& log_;
  std::string address_;  // main thread only
};

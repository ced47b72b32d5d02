// What the log and a user at a terminal are told about the simulator
// connection: where it is opened, whether its server answers, why a run ends.
#pragma once
#include <cstdint>
#include <string>

#include "log/ModuleLog.h"
#include "sim/OpenAnswerWatch.h"
#include "simconnect/simconnect.h"
#include "simconnect/simulator_profile.h"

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

  // The simulator's and SimConnect's names and versions from its Open answer.
  void LogOpen(const SIMCONNECT_RECV_OPEN* open, const simconnect::SimulatorProfile& simulator);
  // A connection opened with `protocol` broke. True, after logging it, when
  // the server spoke (`serverSpoke`) but never answered the Open: it did not
  // take that version, and the next Open uses another. A server that said
  // nothing at all is a broken link as any other.
  bool ReportRefusedOpen(std::uint32_t protocol, bool serverSpoke);
  // The first failed attempt to open: nothing answers, tried every `retryMs`.
  void ReportWaiting(unsigned retryMs);
  // The message box text when opening failed with `result` and
  // ExitOnConnectError is 1: the user can only mend what it names.
  static std::string OpenFailedText(HRESULT result, const std::string& target);
  // Why the run ends, for the user.
  static std::string EndReason(HRESULT result, bool simulatorQuit);

 private:
  CModuleLog& log_;
  std::string address_;  // main thread only
  bool opened_ = false;  // main thread only: the current connection's Open was answered
};

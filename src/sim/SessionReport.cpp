#include "sim/SessionReport.h"

#include <cstdio>
#include <optional>

#include "log/StatusReport.h"
#include "platform/named_event.h"
#include "simconnect/client_config.h"

std::string CSessionReport::DescribeTarget() {
  std::optional<simconnect::OpenTarget> target = simconnect::DescribeOpenTarget(0);
  if (!target) return address_ = "SimConnect";
  address_ = target->address;
  return address_ + " (" + target->origin + ")";
}

bool CSessionReport::Watch(COpenAnswerWatch& watch, bool answered) {
  const char* tag = "CSimConnectModule::processSimulatorData";
  const auto now = COpenAnswerWatch::Clock::now();
  const std::string seconds = std::to_string(watch.SecondsWaited(now));
  switch (watch.Step(answered, now)) {
    case COpenAnswerWatch::Change::kAnswered:
      ReportStatus(log_, tag, "Connected to the simulator at " + address_ + ".");
      return false;
    case COpenAnswerWatch::Change::kOverdue:
      ReportStatus(log_, tag,
                   "SimConnect at " + address_ + " took the connection but has not answered for " + seconds +
                       " s (a simulator still loading or hung, or another program on that port).");
      return false;
    case COpenAnswerWatch::Change::kGiveUp:
      ReportStatus(log_, tag,
                   "SimConnect at " + address_ + " has not answered for " + seconds +
                       " s; closing the connection to try again.");
      return true;
    case COpenAnswerWatch::Change::kNone:
      return false;
  }
  return false;
}

std::string CSessionReport::EndReason(HRESULT result, bool simulatorQuit) {
  if (platform::NamedEvent::TerminationRequested()) return "stopped by Ctrl+C or SIGTERM.";
  if (simulatorQuit) return "the simulator quit.";
  if (result != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "the simulator connection failed (%.08X).", static_cast<unsigned>(result));
    return text;
  }
  return "the quit event was set by another program.";
}

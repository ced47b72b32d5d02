/*
 * Turns the simulator connection's progress into log lines and user status texts. DescribeTarget
 * stores the address that the later texts name, so it runs before Watch, ReportWaiting or
 * ReportRefusedOpen. LogOpen marks the current connection as answered. ReportRefusedOpen reads
 * that mark and clears it on each break, which tells a protocol the server would not take apart
 * from a lost link. The two static texts keep no state.
 */
#include "sim/SessionReport.h"

#include <cstdio>
#include <optional>

#include "log/StatusReport.h"
#include "platform/named_event.h"
#include "simconnect/client_config.h"

// When DescribeOpenTarget gives nothing, the stored address and the returned text are both the
// bare word "SimConnect", with no origin. Otherwise the address is followed by its origin in
// parentheses.
std::string CSessionReport::DescribeTarget() {
  std::optional<simconnect::OpenTarget> target = simconnect::DescribeOpenTarget(0);
  if (!target) return address_ = "SimConnect";
  address_ = target->address;
  return address_ + " (" + target->origin + ")";
}

bool CSessionReport::Watch(COpenAnswerWatch& watch, bool answered) {
  const char* tag = "CSimConnectModule::processSimulatorData";
  const auto now = COpenAnswerWatch::Clock::now();
  // The seconds come from the same `now` that Step is given, and are read before Step runs, so the
  // text names the wait that caused the change.
  const std::string seconds = std::to_string(watch.SecondsWaited(now));
  // Only kGiveUp asks for a reconnect. kOverdue only warns, and the loop keeps waiting.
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
  // This is reached only when Step returns a value outside the four listed cases.
  return false;
}

void CSessionReport::LogOpen(const SIMCONNECT_RECV_OPEN* open, const simconnect::SimulatorProfile& simulator) {
  opened_ = true;
  const char* tag = "CSimConnectModule::InternalDispatchProc";
  log_.Write(LogLevel::kProgress, tag, "Application Name: %.255s", open->szApplicationName);
  log_.Write(LogLevel::kProgress, tag, "SimConnect Version: %d.%d.%d.%d\n",
             static_cast<int>(open->dwSimConnectVersionMajor), static_cast<int>(open->dwSimConnectVersionMinor),
             static_cast<int>(open->dwSimConnectBuildMajor), static_cast<int>(open->dwSimConnectBuildMinor));
  log_.Write(LogLevel::kProgress, tag, "Simulator Version: %d.%d.%d.%d\n",
             static_cast<int>(open->dwApplicationVersionMajor), static_cast<int>(open->dwApplicationVersionMinor),
             static_cast<int>(open->dwApplicationBuildMajor), static_cast<int>(open->dwApplicationBuildMinor));
  log_.Write(LogLevel::kProgress, tag, "Simulator: %s\n", simulator.Describe().c_str());
}

bool CSessionReport::ReportRefusedOpen(std::uint32_t protocol, bool serverSpoke) {
  // A break counts as a refusal only when the server spoke but never answered the Open. opened_ is
  // cleared in either case, so the next connection starts unanswered.
  const bool refused = !opened_ && serverSpoke;
  opened_ = false;
  if (refused) {
    log_.Write(LogLevel::kProgress, "CSimConnectModule::Run",
               "SimConnect protocol %u was not taken by the simulator at %s; opening again\n",
               static_cast<unsigned>(protocol), address_.c_str());
  }
  return refused;
}

void CSessionReport::ReportWaiting(unsigned retryMs) {
  ReportStatus(log_, "CSimConnectModule::Run",
               "Waiting for the simulator: nothing answers at " + address_ + "; trying again every " +
                   std::to_string(retryMs / 1000) + " s.");
}

std::string CSessionReport::OpenFailedText(HRESULT result, const std::string& target) {
  char text[128];
  // %.08X pads to eight hex digits, so a result of 0x1 reads "(0x00000001)".
  std::snprintf(text, sizeof text, "Unable to open a SimConnect connection (0x%.08X).\n",
                static_cast<unsigned>(result));
  return text + ("Tried " + target + ".\n");
}

std::string CSessionReport::EndReason(HRESULT result, bool simulatorQuit) {
  // The checks run in order: a termination signal outranks a simulator quit, which outranks a
  // failing result. A zero result with neither means another program set the quit event.
  if (platform::NamedEvent::TerminationRequested()) return "stopped by Ctrl+C or SIGTERM.";
  if (simulatorQuit) return "the simulator quit.";
  if (result != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "the simulator connection failed (%.08X).", static_cast<unsigned>(result));
    return text;
  }
  return "the quit event was set by another program.";
}

#include "sim/SimConnectModule.h"

#include <chrono>

#include "devices/DeviceClasses.h"
#include "log/ModulePaths.h"
#include "log/StatusReport.h"
#include "platform/named_event_watch.h"
#include "platform/paths.h"
#include "platform/version_info.h"
#include "sim/ModuleConstants.h"
#include "sim/ModuleSubscriptions.h"
#include "simconnect/open_answer.h"
#include "simconnect/protocol_negotiation.h"

CSimConnectModule::CSimConnectModule(const std::string& name, dialogs::Ui* userInterface)
    : CSimConnectModule(name, userInterface, CreateRadioFactories()) {}

CSimConnectModule::CSimConnectModule(const std::string& name, dialogs::Ui* userInterface,
                                     std::vector<std::unique_ptr<ISimConnectDeviceFactory>> factories)
    : appName(name), deviceManager(std::move(factories)), ui(userInterface) {
  if (!ui) {
    ownedUi = dialogs::CreateHeadlessUi();
    ui = ownedUi.get();
  }
  std::string folder = GetModuleDataFolder();
  log.SetPath(platform::JoinPath(folder, appName + ".log"));
  iniFilePath = platform::JoinPath(folder, appName + ".ini");
  LoadSettings();
  log.Write(LogLevel::kProgress, "CSimConnectModule::CSimConnectModule", "Version: %s",
            GetFileVersionString(platform::GetRunningModule()).c_str());
  CreateQuitEvent();
}

// The link, the last member, goes first: devices, socket thread, bridge.
CSimConnectModule::~CSimConnectModule() { platform::NamedEvent::SetOnTerminationSignal(nullptr); }

void CSimConnectModule::CreateQuitEvent() {
  hQuitEvent = platform::NamedEvent::OpenOrCreate(kQuitEventName, &quitEventError);
  if (!hQuitEvent && quitEventError.empty()) quitEventError = "The quit event cannot be created.";
}

int CSimConnectModule::Run() {
  const char* tag = "CSimConnectModule::Run";
  if (!hQuitEvent) {
    log.Write(LogLevel::kSevere, tag, "%s\n", quitEventError.c_str());
    return 1;
  }
  // Only the running instance ties Ctrl+C to the shared quit event: a second
  // instance or a registration run must not end this one.
  platform::NamedEvent::SetOnTerminationSignal(hQuitEvent.get());
  // A -Settings run tells this instance through an event of its own; its
  // watch ends with this function.
  std::unique_ptr<platform::NamedEventWatch> settingsWatch;
  std::string why;
  if (std::unique_ptr<platform::NamedEvent> changed = platform::NamedEvent::OpenOrCreate(kSettingsEventName, &why)) {
    settingsWatch = std::make_unique<platform::NamedEventWatch>(std::move(changed), [this] { Post(kSettingsStored); });
  } else {
    log.Write(LogLevel::kNoteworthy, tag, "Settings changed by -Settings are read at the next start: %s\n",
              why.c_str());
  }
  // A reset asked for while no instance ran.
  ResetRadioAssignmentsIfAsked();
  ShowTrayIcon();
  const int status = RunSessions();
  trayIcon.reset();
  return status;
}

int CSimConnectModule::RunSessions() {
  const char* tag = "CSimConnectModule::Run";
  log.Write(LogLevel::kProgress, tag, "Opening SimConnect\n");
  std::string target = session.DescribeTarget();
  ReportStatus(log, tag, "Opening SimConnect at " + target + ".");
  bool waiting = false;
  for (;;) {
    HANDLE opened = nullptr;
    HRESULT hr = SimConnect_Open(&opened, appName.c_str(), nullptr, 0, nullptr, 0);
    if (FAILED(hr)) {
      if (settings.exitOnConnectError == 1) {
        const std::string message = CSessionReport::OpenFailedText(hr, target);
        ui->MessageBox(message, "SimConnect Module", dialogs::MessageButtons::Ok, dialogs::MessageIcon::Error);
        log.Write(LogLevel::kProgress, tag, "%s", message.c_str());
        log.Write(LogLevel::kProgress, tag, "Exiting process\n");
        ReportStatus(log, tag,
                     "Ending: SimConnect cannot be opened at " + session.Address() + " and ExitOnConnectError is 1.");
        return kOpenFailedStatus;
      }
      if (!waiting) session.ReportWaiting(kOpenRetryMs);
      waiting = true;
      // Opening is retried every 2 s; the quit event ends the wait early.
      if (PauseBeforeOpen()) {
        log.Write(LogLevel::kProgress, tag, "Exiting process\n");
        ReportStatus(log, tag, "Ending while waiting for the simulator: " + CSessionReport::EndReason(0, false));
        return 0;
      }
      continue;
    }
    waiting = false;
    hSimConnect = opened;

    if (hQuitEvent) {
      hQuitEvent->Reset();
      // A Ctrl+C that arrived while connecting must not be forgotten.
      if (platform::NamedEvent::TerminationRequested()) hQuitEvent->Set();
    }
    log.Write(LogLevel::kProgress, tag, "Creating key maps\n");
    log.Write(LogLevel::kProgress, tag, "Adding SimConnect Events\n");
    SimConnectEvents_Add(opened, appName, log);

    log.Write(LogLevel::kProgress, tag, "Starting to process simulator data\n");
    HRESULT result = processSimulatorData();
    log.Write(LogLevel::kProgress, tag, "Finished processing sim data (%.08X)\n", static_cast<unsigned>(result));

    log.Write(LogLevel::kProgress, tag, "Closing open connections to controllers\n");
    link.CloseController();
    connectDue = false;

    log.Write(LogLevel::kProgress, tag, "Removing SimConnect Events\n");
    SimConnectEvents_Remove(opened, log);
    log.Write(LogLevel::kProgress, tag, "Disconnecting from SimConnect\n");
    const std::uint32_t protocol = simconnect::ProtocolVersionOf(opened).value_or(0);
    hSimConnect = nullptr;
    SimConnect_Close(opened);
    UpdateTrayIcon();

    // A version the simulator does not take is no lost connection.
    if (result == SIMCONNECT_E_LINK_BROKEN && session.ReportRefusedOpen(protocol, openAnswered)) continue;
    if (result == SIMCONNECT_E_LINK_BROKEN) {
      log.Write(LogLevel::kSevere, tag, "Connection to SimConnect was broken...Going to try to connect again\n");
      std::string text = "Connection to the simulator at " + session.Address() + " lost; opening SimConnect at ";
      target = session.DescribeTarget();
      text += target + ".";
      ReportStatus(log, tag, text);
      continue;
    }
    log.Write(LogLevel::kProgress, tag, "Exiting process\n");
    ReportStatus(log, tag, "Ending: " + CSessionReport::EndReason(result, simulatorQuit));
    return 0;
  }
}

HRESULT CSimConnectModule::processSimulatorData() {
  const char* tag = "CSimConnectModule::processSimulatorData";
  log.Write(LogLevel::kProgress, tag, "Internal processing events...\n");
  HRESULT result = 0;
  COpenAnswerWatch watch(simconnect::GetOpenAnswerLimits(), COpenAnswerWatch::Clock::now());
  openAnswered = false;
  while (hQuitEvent && WaitForWork(watch) != platform::NamedEvent::WaitResult::kSignalled) {
    ConnectControllerIfDue();
    RunRequests();
    result = SimConnect_CallDispatch(hSimConnect.load(), &CSimConnectModule::DispatchCallback, this);
    if (result != 0) {
      log.Write(LogLevel::kSevere, tag, "Error returned from the SimCOnnect_CallDispatch.  Error %.08x\n",
                static_cast<unsigned>(result));
      // Ends this loop only: the quit event stays clear, so the reconnect
      // that follows a broken link is not taken for a quit.
      break;
    }
    if (session.Watch(watch, openAnswered)) {
      // The server never answered the Open packet: closed and opened again,
      // as after a broken link.
      result = SIMCONNECT_E_LINK_BROKEN;
      break;
    }
  }
  log.Write(LogLevel::kProgress, tag, "Done processing events (quit signaled)\n");
  return result;
}

bool CSimConnectModule::PauseBeforeOpen() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(kOpenRetryMs);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= due) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    switch (hQuitEvent->WaitOrInterrupt(static_cast<unsigned>(left))) {
      case platform::NamedEvent::WaitResult::kSignalled:
        return true;
      case platform::NamedEvent::WaitResult::kTimedOut:
        return false;
      default:
        RunRequests();
        break;
    }
  }
}

void CSimConnectModule::Post(Request request) {
  requests.fetch_or(request);
  if (hQuitEvent) hQuitEvent->Interrupt();
}

platform::NamedEvent::WaitResult CSimConnectModule::WaitForWork(const COpenAnswerWatch& watch) {
  // Over TCP this thread sleeps on the simulator's socket and the quit event
  // in one wait, so a message costs one wake-up; where the library has
  // nothing to wait on (a named pipe) the loop looks every 10 ms.
  platform::NamedEvent::WaitResult waited{};
  const auto now = COpenAnswerWatch::Clock::now();
  if (SimConnect_WaitForDispatch(hSimConnect.load(), hQuitEvent.get(),
                                 watch.WaitMs(platform::NamedEvent::kForever, openAnswered, now), &waited) == S_OK)
    return waited;
  return hQuitEvent->WaitOrInterrupt(watch.WaitMs(kDispatchIntervalMs, openAnswered, now));
}

void CSimConnectModule::DispatchCallback(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext) {
  if (!pContext) return;
  auto* module = static_cast<CSimConnectModule*>(pContext);
  // Any message, the Open reply or an exception, shows that a SimConnect
  // server is speaking.
  module->openAnswered = true;
  // A quit does not wait for a backlog: each frequency costs display pauses,
  // so what is still queued behind it is dropped.
  if (module->hQuitEvent && module->hQuitEvent->Wait(0)) return;
  module->InternalDispatchProc(pData, cbData);
}

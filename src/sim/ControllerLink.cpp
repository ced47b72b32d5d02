#include "sim/ControllerLink.h"

#include <chrono>

#include "log/StatusReport.h"
#include "platform/socket_errors.h"
#include "sim/ModuleConstants.h"

CControllerLink::CControllerLink(CSimConnectDeviceManager& registry, CModuleLog& log, IControllerLinkOwner& owner)
    : registry_(registry), log_(log), owner_(owner) {
  timer_ = std::make_unique<CDueTimer>([this] {
    if (plannedConnect_.exchange(false) || recovery_) owner_.ConnectDue();
  });
}

CControllerLink::~CControllerLink() {
  RunInTurn([this] {
    turn_.Assume();
    CloseConnection(std::nullopt);
  });
  // With no socket left, no callback touches the timer any more.
  timer_.reset();
}

void CControllerLink::RunInTurn(const std::function<void()>& task) {
  if (!bridge_.Run(task)) task();
}

bool CControllerLink::StartSocketThread() {
  bool haveSocket = false;
  RunInTurn([&] {
    turn_.Assume();
    haveSocket = StartSocketThreadInTurn();
  });
  return haveSocket;
}

bool CControllerLink::StartSocketThreadInTurn() {
  if (!HasSocketThread()) {
    // Waited for in the turn but without the lock: the new thread makes its
    // socket without the bridge.
    std::unique_ptr<CZelnoraSocketThread> started = CZelnoraSocketThread::Start(bridge_.GetWindow());
    platform::MutexLock hold(&lock_);
    socketThread_ = std::move(started);
    socket_ = socketThread_ ? socketThread_->GetSocket() : nullptr;
  }
  return CurrentSocket() != nullptr;
}

bool CControllerLink::Connect(const std::string& host, int port) {
  bool haveSocket = false;
  RunInTurn([&] {
    turn_.Assume();
    if (!StartSocketThreadInTurn()) return;
    haveSocket = true;
    controllerAddress_ = host + ":" + std::to_string(port);
    // Returns at once: a name is looked up in the background.
    if (CurrentSocket()->Connect(host, static_cast<unsigned>(port))) return;
    int error = platform::AsyncSocket::GetLastError();
    if (error == platform::kWSAEWOULDBLOCK) return;
    if (error == platform::kWSAEINVAL) error = platform::kWSAHOST_NOT_FOUND;
    AttemptFailed(error);
  });
  return haveSocket;
}

void CControllerLink::CloseController() {
  CZelnoraSendQueue::WrittenWaiter cleared;
  RunInTurn([this, &cleared] {
    turn_.Assume();
    ignoreInputs_ = true;  // nothing writes to the panels after they are cleared
    ClearAllBoardDisplays();
    if (CZelnoraSocket* socket = CurrentSocket()) cleared = socket->LinesWrittenWaiter();
  });
  // The cleared displays go out with their spacing before the socket closes
  // (stopping its thread drops what still waits). Waited for outside the
  // turn: the socket thread may need the turn to hand over an input first.
  if (cleared && !cleared(CZelnoraSendQueue::Clock::now() + kLastLinesLimit)) {
    log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::CloseController",
               "Controller did not take the cleared displays in time; closing anyway\n");
  }
  RunInTurn([this] {
    turn_.Assume();
    OnZLNEClosed(0);
  });
}

void CControllerLink::ScheduleConnect(std::chrono::milliseconds pause) {
  plannedConnect_ = true;
  timer_->Schedule(pause);
}

bool CControllerLink::IsConnected() const {
  platform::MutexLock hold(&lock_);
  return controllerConnected_;
}

bool CControllerLink::HasSocketThread() const {
  platform::MutexLock hold(&lock_);
  return socketThread_ != nullptr;
}

int CControllerLink::GetBoardCount() const {
  // The socket lives while `lock_` shows it: the turn forgets it under the
  // lock before stopping its thread.
  platform::MutexLock hold(&lock_);
  return socket_ ? socket_->GetBoardCount() : 0;
}

std::optional<std::vector<ZelnoraAnnouncedBoard>> CControllerLink::LiveBoards() const {
  platform::MutexLock hold(&lock_);
  if (!controllerConnected_ || !socket_) return std::nullopt;
  std::vector<ZelnoraAnnouncedBoard> boards;
  for (int connector = 1; connector <= 8; ++connector) {
    if (std::shared_ptr<CZelnoraBoard> board = socket_->GetBoard(connector))
      boards.push_back({connector, board->GetBoardType(), board->GetBoardName()});
  }
  return boards;
}

CZelnoraSocket* CControllerLink::CurrentSocket() const {
  platform::MutexLock hold(&lock_);
  return socket_;
}

CSimConnectDevice* CControllerLink::DeviceOf(int connector) {
  CSimConnectDevice* device = nullptr;
  RunInTurn([&] {
    turn_.Assume();
    device = FindBoardDevice(connector);
  });
  return device;
}

std::shared_ptr<CZelnoraBoard> CControllerLink::BoardOf(int connector) {
  std::shared_ptr<CZelnoraBoard> board;
  RunInTurn([&] {
    turn_.Assume();
    auto found = boardsInUse_.find(connector);
    if (found != boardsInUse_.end()) board = found->second;
  });
  return board;
}

// --- notifications ------------------------------------------------------

void CControllerLink::OnZLNEConnected(int code) {
  turn_.Assume();
  log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::OnZLNEConnected",
             "Zelnora Controller connected callback.  Code %d\n", code);
  if (code != 0) {
    // A refused or unreachable controller, and a host name that is looked up
    // in the background and not found, arrive here rather than from Connect.
    AttemptFailed(code);
    return;
  }
  {
    platform::MutexLock hold(&lock_);
    controllerConnected_ = true;
  }
  ReportStatus(log_, "CSimConnectModule::OnZLNEConnected", "Controller connected at " + controllerAddress_ + ".");
  ControllerUp();
  owner_.ConnectionChanged();
}

void CControllerLink::OnZLNEClosed(int /*code*/) {
  turn_.Assume();
  StopReconnecting();
  CloseConnection(std::nullopt);
}

void CControllerLink::OnZLNEClosedFrom(int /*code*/, unsigned connectionNumber) {
  turn_.Assume();
  CloseConnection(connectionNumber);
}

void CControllerLink::CloseConnection(std::optional<unsigned> onlyConnection) {
  CZelnoraSocket* socket = CurrentSocket();
  // A close posted by a socket that a reload has replaced since is stale.
  if (onlyConnection && (!socket || socket->GetConnectionNumber() != *onlyConnection)) return;
  // The link closed by itself (a deliberate close comes without a number).
  if (onlyConnection) {
    ReportStatus(log_, "CSimConnectModule::CloseConnection", "Controller at " + controllerAddress_ + " lost.");
    ControllerLost();
  }
  boardDevices_.clear();
  boardsInUse_.clear();
  std::unique_ptr<CZelnoraSocketThread> stopping;
  {
    platform::MutexLock hold(&lock_);
    socket_ = nullptr;
    stopping = std::move(socketThread_);
    controllerConnected_ = false;
  }
  // Without the lock: device teardown joins the devices' threads and may
  // still write to their boards, so it comes while the socket exists; then
  // the socket thread is joined (a notification it still waits to hand over
  // is abandoned).
  registry_.RemoveAllDevices();
  if (stopping) stopping->Stop();
  owner_.ConnectionChanged();
}

void CControllerLink::OnZLNEChangeSwitch(int connector, int switchNumber, int state) {
  turn_.Assume();
  if (ignoreInputs_) {
    log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::OnZLNEChangeSwitch",
               "Switch received, however we are currently ignorning them...\n");
  } else if (CSimConnectDevice* device = FindInputDevice(connector)) {
    device->ProcessSwitch(connector, switchNumber, state);
  }
  owner_.InputHandled();
}

void CControllerLink::OnZLNEChangeEncoder(int connector, int encoder, int direction) {
  turn_.Assume();
  if (ignoreInputs_) {
    log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::OnZLNEChangeEncoder",
               "Encoder changed, however we are currently ignorning them...\n");
  } else if (CSimConnectDevice* device = FindInputDevice(connector)) {
    device->ProcessEncoder(connector, encoder, direction);
  }
  owner_.InputHandled();
}

void CControllerLink::OnZLNEChangeAnalog(int connector, int, int) {
  turn_.Assume();
  FindBoardDevice(connector);
}

void CControllerLink::OnZLNEChangePWM(int connector, int) {
  turn_.Assume();
  FindBoardDevice(connector);
}

void CControllerLink::OnZLNEChangeState(int state) {
  turn_.Assume();
  log_.Write(LogLevel::kProgress, "CSimConnectModule::OnZLNEChangeState", "State changed to: %d\n", state);
  if (state == 2) {
    ignoreInputs_ = true;
  } else if (state == 4) {
    DiscoverBoards();
    owner_.DiscoveryDone();
  }
}

// --- routing and discovery ---------------------------------------------

CSimConnectDevice* CControllerLink::FindBoardDevice(int connector) {
  auto found = boardDevices_.find(connector);
  return found == boardDevices_.end() ? nullptr : found->second;
}

CSimConnectDevice* CControllerLink::FindInputDevice(int connector) {
  // An input from a board the controller announced after the last discovery
  // belongs to no device yet: the mapped device serves the board it replaced.
  auto handed = boardsInUse_.find(connector);
  CZelnoraSocket* socket = CurrentSocket();
  if (handed == boardsInUse_.end() || !socket || socket->GetBoard(connector) != handed->second) return nullptr;
  return FindBoardDevice(connector);
}

void CControllerLink::ReleaseConnector(int connector, CSimConnectDevice* keeper) {
  auto found = boardDevices_.find(connector);
  if (found != boardDevices_.end() && found->second != keeper) {
    found->second->RemoveBoard(connector);
  }
  if (found != boardDevices_.end() && keeper == nullptr) boardDevices_.erase(found);
  if (keeper == nullptr) boardsInUse_.erase(connector);
}

void CControllerLink::DiscoverBoards() {
  const char* tag = "CSimConnectModule::OnZLNEChangeState";
  // In the turn, so a teardown asked for meanwhile waits for the discovery
  // to end instead of deleting devices while they are set up.
  CZelnoraSocket* socket = CurrentSocket();
  for (int connector = 1; connector <= 8; ++connector) {
    if (!socket) {
      log_.Write(LogLevel::kSevere, tag, "Missing pointer to socket class\n");
      continue;
    }
    std::shared_ptr<CZelnoraBoard> board = socket->GetBoard(connector);
    if (!board) {
      log_.Write(LogLevel::kNoteworthy, tag, "No board in connector %d\n", connector);
      ReleaseConnector(connector, nullptr);
      continue;
    }
    log_.Write(LogLevel::kNoteworthy, tag, "Have a board in connector %d\n", connector);
    log_.Write(LogLevel::kProgress, tag, "Processing board: %.04X:%s\n", static_cast<unsigned>(board->GetBoardType()),
               board->GetBoardName().c_str());
    log_.Write(LogLevel::kProgress, tag, "Clearing the displays\n");
    board->Clear();

    IControllerLinkOwner::DeviceSeed seed = owner_.SeedDevice();
    seed.params.boardType = board->GetBoardType();
    log_.Write(LogLevel::kProgress, tag, "Getting the correct module from the device factory\n");
    CSimConnectDevice* device = registry_.FindOrCreateDevice(seed.params);
    // A connector whose panel was swapped for another kind leaves its old device.
    ReleaseConnector(connector, device);
    if (device) {
      log_.Write(LogLevel::kProgress, tag, "Found our device module, adding this board\n");
      device->AddBoard(board, seed.states);
      boardDevices_[connector] = device;
      boardsInUse_[connector] = board;
    } else {
      log_.Write(LogLevel::kNoteworthy, tag, "No modules available for this board type %.04X\n",
                 static_cast<unsigned>(board->GetBoardType()));
    }
    // Room for the controller after the board's commands, kept by the send
    // queue: nothing sleeps here.
    board->Gap(std::chrono::milliseconds(kDiscoveryPauseMs));
  }
  ignoreInputs_ = false;
  log_.Write(LogLevel::kProgress, tag, "Checking if any radio needs configuration\n");
  registry_.CheckAndConfigure();
}

void CControllerLink::ClearAllBoardDisplays() {
  for (const auto& [connector, device] : boardDevices_) {
    log_.Write(LogLevel::kProgress, "CSimConnectModule::ClearAllBoardDisplays", "Clearing displays on %d\n", connector);
    device->Event_ClearAllDisplays();
  }
}

// --- self-recovery -------------------------------------------------------

void CControllerLink::ControllerLost() {
  if (!recovery_) return;
  bool outageBegins = false;
  const std::chrono::milliseconds pause = backoff_.NextPause(&outageBegins);
  log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::ControllerLost",
             "Controller connection lost, trying again in %d ms\n", static_cast<int>(pause.count()));
  timer_->Schedule(pause);
  if (outageBegins) owner_.ControllerNews(IControllerLinkOwner::News::kLost, 0);
}

void CControllerLink::AttemptFailed(int error) {
  // Without self-recovery every failed attempt is an outage of its own.
  bool outageBegins = true;
  if (recovery_) {
    const std::chrono::milliseconds pause = backoff_.NextPause(&outageBegins);
    log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::ControllerAttemptFailed",
               "Controller connection failed (%d), trying again in %d ms\n", error, static_cast<int>(pause.count()));
    timer_->Schedule(pause);
  }
  if (outageBegins) owner_.ControllerNews(IControllerLinkOwner::News::kAttemptFailed, error);
}

void CControllerLink::ControllerUp() {
  const bool wasOut = backoff_.EndOutage();
  timer_->Cancel();
  if (!wasOut) return;
  log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::ControllerUp", "Controller connection is back\n");
  owner_.ControllerNews(IControllerLinkOwner::News::kBack, 0);
}

void CControllerLink::StopReconnecting() {
  backoff_.EndOutage();
  plannedConnect_ = false;
  timer_->Cancel();
}

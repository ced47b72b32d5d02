// The controller link as the module sees it: the socket thread and its
// boards, the bridge that delivers the controller's notifications, which
// device serves each connector (board discovery and input routing), and
// bringing the link back after it was lost.
//
// Threads. Everything that changes the link runs in the bridge's turn: the
// seven callbacks, and the requests of other threads (Connect, Close,
// ClearAllBoardDisplays), which are handed to the bridge and waited for. So
// the routing tables need no lock, and a teardown can never meet a discovery
// or an input half way. `lock_` only lets other threads read the connection's
// state. Nothing here runs a device, joins a thread or waits with `lock_`
// held.
#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/ZelnoraConnectionTest.h"
#include "controller/ZelnoraSocketThread.h"
#include "controller/ZelnoraSocketWindowHandler.h"
#include "devices/SimConnectDeviceManager.h"
#include "log/ModuleLog.h"
#include "platform/thread_annotations.h"
#include "sim/ControllerReconnect.h"

// What the link needs from its owner. None of these is called with a lock of
// the link held.
class IControllerLinkOwner {
 public:
  enum class News {
    kAttemptFailed,  // an attempt to connect failed and an outage begins (`error` says why)
    kLost,           // the link closed by itself and an outage begins
    kBack,           // the link is up again after an outage
  };
  // What a device made during discovery is built with (the board type is the
  // link's to fill in), and where its boards read the simulator states they
  // start from (under the device's lock: it takes no lock of its own beyond
  // a short one).
  struct DeviceSeed {
    DeviceCreateParams params;
    PanelStatesReader states;
  };

  virtual ~IControllerLinkOwner() = default;
  // In the bridge's turn, for each board a discovery hands to a device.
  virtual DeviceSeed SeedDevice() = 0;
  // In the bridge's turn: something the user may need to be told.
  virtual void ControllerNews(News news, int error) = 0;
  // On the timer's thread: a connection attempt is due (a planned one, or
  // one of the self-recovery); the owner calls Connect from its own thread.
  virtual void ConnectDue() = 0;
  // In the bridge's turn, after a discovery and after each switch or encoder
  // change was handled (or dropped). Nothing by default.
  virtual void DiscoveryDone() {}
  virtual void InputHandled() {}
  // In the bridge's turn, after the link came up or closed (IsConnected
  // tells which). Nothing by default.
  virtual void ConnectionChanged() {}
};

// The bridge's turn as a capability the analysis can check: fields that
// only the bridge's turn touches are guarded by it.
class CAPABILITY("role") CBridgeTurn {
 public:
  // At the top of every callback and task that runs in the turn.
  void Assume() const ASSERT_CAPABILITY(this) {}
};

class CControllerLink final : public CZelnoraSocketWindowHandler {
 public:
  // `registry` and `log` outlive the link.
  CControllerLink(CSimConnectDeviceManager& registry, CModuleLog& log, IControllerLinkOwner& owner);
  // Drops the devices and stops the timer, the socket thread and the bridge.
  ~CControllerLink() override;

  // The owner's thread (the main thread), never in the bridge's turn. Starts
  // the socket thread when there is none; false when it has no socket.
  bool StartSocketThread() EXCLUDES(lock_);
  // The same, then begins to connect to `host`:`port`; the outcome arrives
  // as OnZLNEConnected. An attempt that fails at once counts as a failed
  // attempt (News::kAttemptFailed when it begins an outage). False when
  // there is no socket.
  bool Connect(const std::string& host, int port) EXCLUDES(lock_);
  // Clears every mapped board, connector by connector (ClearAllBoardDisplays),
  // then drops the devices and the socket thread (OnZLNEClosed(0)).
  void CloseController() EXCLUDES(lock_);
  // Calls ConnectDue after `pause`, whether self-recovery is on or not.
  void ScheduleConnect(std::chrono::milliseconds pause);
  // Self-recovery after a lost link or a failed attempt; on unless turned off.
  void SetRecovery(bool on) { recovery_ = on; }

  // Any thread.
  bool IsConnected() const EXCLUDES(lock_);
  bool HasSocketThread() const EXCLUDES(lock_);
  int GetBoardCount() const EXCLUDES(lock_);
  // The boards of the controller while it is connected.
  std::optional<std::vector<ZelnoraAnnouncedBoard>> LiveBoards() const EXCLUDES(lock_);
  platform::WindowHandle GetWindow() const { return bridge_.GetWindow(); }

  // Any thread but the bridge's, for tests: the device and the board that a
  // connector was given at the last discovery.
  CSimConnectDevice* DeviceOf(int connector);
  std::shared_ptr<CZelnoraBoard> BoardOf(int connector);

  // Controller notifications, in the bridge's turn.
  void OnZLNEConnected(int code) override;
  void OnZLNEClosed(int code) override;
  void OnZLNEChangeSwitch(int connector, int switchNumber, int state) override;
  void OnZLNEChangeEncoder(int connector, int encoder, int direction) override;
  void OnZLNEChangeAnalog(int connector, int low, int high) override;
  void OnZLNEChangePWM(int connector, int value) override;
  void OnZLNEChangeState(int state) override;
  void OnZLNEClosedFrom(int code, unsigned connectionNumber) override;

 private:
  // Runs `task` in the bridge's turn; on this thread when the bridge is gone
  // (then the owner's thread is the only one left that changes the link).
  void RunInTurn(const std::function<void()>& task);
  bool StartSocketThreadInTurn() REQUIRES(turn_) EXCLUDES(lock_);
  CZelnoraSocket* CurrentSocket() const EXCLUDES(lock_);
  void DiscoverBoards() REQUIRES(turn_) EXCLUDES(lock_);
  CSimConnectDevice* FindBoardDevice(int connector) REQUIRES(turn_);
  // The device for an input from `connector`: none while its board is one
  // that no discovery has handed to a device yet.
  CSimConnectDevice* FindInputDevice(int connector) REQUIRES(turn_) EXCLUDES(lock_);
  // Takes `connector` from the device that served it unless that is
  // `keeper`; with no keeper the connector is left unmapped.
  void ReleaseConnector(int connector, CSimConnectDevice* keeper) REQUIRES(turn_);
  void ClearAllBoardDisplays() REQUIRES(turn_);
  // Drops the devices and stops the socket thread; with a connection number,
  // only when the current socket is that one (the link closed by itself).
  void CloseConnection(std::optional<unsigned> onlyConnection) REQUIRES(turn_) EXCLUDES(lock_);
  void AttemptFailed(int error) REQUIRES(turn_);
  void ControllerLost() REQUIRES(turn_);
  void ControllerUp() REQUIRES(turn_);
  void StopReconnecting() REQUIRES(turn_);

  CSimConnectDeviceManager& registry_;
  CModuleLog& log_;
  IControllerLinkOwner& owner_;
  CBridgeTurn turn_;

  mutable platform::Mutex lock_;
  std::unique_ptr<CZelnoraSocketThread> socketThread_ GUARDED_BY(lock_);
  CZelnoraSocket* socket_ GUARDED_BY(lock_) = nullptr;  // the thread's; changed in the turn only
  bool controllerConnected_ GUARDED_BY(lock_) = false;

  // Which device serves each connector, and the board it was handed then.
  std::map<int, CSimConnectDevice*> boardDevices_ GUARDED_BY(turn_);
  std::map<int, std::shared_ptr<CZelnoraBoard>> boardsInUse_ GUARDED_BY(turn_);
  bool ignoreInputs_ GUARDED_BY(turn_) = false;
  std::string controllerAddress_ GUARDED_BY(turn_);  // "host:port" of the last attempt
  CReconnectBackoff backoff_ GUARDED_BY(turn_);

  std::atomic<bool> recovery_{true};
  std::atomic<bool> plannedConnect_{false};  // the timer's next due is ScheduleConnect's
  std::unique_ptr<CDueTimer> timer_;         // set in the constructor, reset last in the destructor

  // Last: destroyed first, so no callback runs once the rest is going away.
  CZelnoraBridge bridge_{*this};
};

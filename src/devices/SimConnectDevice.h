// Base of the radio devices: one device serves every board of its class.
#pragma once
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/BoardWriter.h"
#include "devices/ComFractionTuning.h"
#include "devices/SimConnectSendIDTracker.h"
#include "devices/SimulatorBatch.h"
#include "devices/SimulatorCallQueue.h"
#include "devices/SimulatorCalls.h"
#include "log/ModuleLog.h"
#include "platform/thread_annotations.h"
#include "simconnect/simconnect.h"

class CModuleLog;

// The last known frequencies of one radio, in kHz.
struct RadioFrequencies {
  float activeKHz = 0.0f;
  float standbyKHz = 0.0f;
  float tempKHz = 0.0f;
};

// Radio type codes.
enum RadioType : int {
  RADIO_NOT_CONFIGURED = -1,
  RADIO_COM1 = 0,
  RADIO_COM2 = 1,
  RADIO_ADF1 = 2,
  RADIO_ADF2 = 3,
  RADIO_NAV1 = 4,
  RADIO_NAV2 = 5,
  RADIO_SINGLE_DEVICE = 6,
  RADIO_MULTI_COM = 7,
  RADIO_TRANSPONDER = 8,
};

// One item of tagged object data: a datum id and its 32-bit value.
struct TaggedDatum {
  DWORD datumId = 0;
  DWORD rawValue = 0;
  float AsFloat() const;
};

// Justification for WriteDisplay.
enum DisplayAlign : int { AlignLeft = 0, AlignRight = 1 };

// What the module hands to the registry for one board.
// The simulator's avionics and panel-light states as the module knows them.
struct SimulatorPanelStates {
  bool avionicsOn = false;
  bool panelLightOn = false;
};
// Reads them when a board is added, under the device's lock: a change that
// reached the device by broadcast before then is not undone by a value read
// earlier, and one broadcast later finds the board in place.
using PanelStatesReader = std::function<SimulatorPanelStates()>;

struct DeviceCreateParams {
  HANDLE hSimConnect = nullptr;
  const std::string* iniFilePath = nullptr;
  int boardType = -1;
  int menuEventId = 0;
  CModuleLog* log = nullptr;
  // Where the device's SimConnect calls go; none: SimConnect over hSimConnect.
  std::shared_ptr<ISimulatorCalls> simulator;
};

// A board's key in the settings' "Board" section is its connector times this
// plus its board type code (320482: a multi-COM panel in connector 3).
constexpr int kSettingKeyConnectorFactor = 100000;

// One board served by a device.
struct BoardEntry {
  // The board, shared with the controller socket. A board the controller has
  // replaced, or whose socket is gone, is detached: its commands fail without
  // reaching the wire (logged once per outage), so holding it never touches
  // freed memory. Empty for an entry without a board.
  BoardWriter board;
  int radioType = RADIO_NOT_CONFIGURED;
  int boardType = -1;
  int connector = -1;
  int settingKey = -1;
  int selection = 0;
};

// Locking: every device has one lock of its own, `deviceLock`, a plain
// mutex. Its state is reached from the simulator dispatch (main thread, the
// registry's broadcasts) and from controller notifications (bridge thread).
// Every public operation takes the lock itself (DeviceCall), for the whole
// call, and is called without it (EXCLUDES); what runs inside is marked
// REQUIRES and never takes it again. Nothing under the lock sleeps or waits
// for the controller or the simulator: commands to the boards are queued with
// the room they need (CZelnoraBoard), so an input never waits behind a display
// update, and requests to the simulator wait in `simulatorCalls` until the
// operation lets go of the lock. No lock of the module, the link or the
// registry is held when it is taken; under it only the locks of boards, send
// queue, call queue and log are taken, for a moment.
class CSimConnectDevice {
 public:
  // Registry (RemoveAllDevices), with no lock held and no call of the device
  // running (after WaitUntilIdle): in the controller link's turn (a link that
  // closes) or on the main thread (the module going away). Stops every thread
  // of the device and joins it; when connected, withdraws the device's
  // SimConnect registrations.
  virtual ~CSimConnectDevice();

  // Main thread (SimConnect dispatch, a registry broadcast). Every message the
  // module receives; the device picks its own request, datum and event ids and
  // ignores the rest. `cbData` bounds every read of `pData`.
  virtual void SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) EXCLUDES(deviceLock) = 0;
  // Bridge thread. A switch of a board this device serves changed: `state` 1
  // pressed, 0 released. Unknown connectors and switches are ignored.
  virtual void ProcessSwitch(int connector, int switchNumber, int state) EXCLUDES(deviceLock) = 0;
  // Bridge thread. One step of an encoder; `direction` is the first character
  // of the controller's direction field.
  virtual void ProcessEncoder(int connector, int encoder, int direction) EXCLUDES(deviceLock) = 0;
  // From Event_AvionicsMasterSwitch, for an entry whose radioType is not -1:
  // shows or clears the board as `avionicsOn` says.
  virtual void ApplyAvionicsState(BoardEntry& entry) REQUIRES(deviceLock) = 0;
  // From Event_PanelLight and from AddBoardLocked (before the entry is stored:
  // work on `entry`, do not look it up): sets the board's backlight as
  // `panelLightOn` says.
  virtual void ApplyPanelLight(BoardEntry& entry) REQUIRES(deviceLock) = 0;
  // Registry broadcast after a board discovery (bridge thread). Asks the user
  // for the role of a board that has none. Nothing by default.
  virtual void CheckAndConfigure() EXCLUDES(deviceLock) {}
  // Bridge thread (board discovery). Stores the board's entry (replacing one
  // of the same connector) and returns its connector. An override takes the
  // lock, calls AddBoardLocked first and then finishes the board.
  virtual int AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) EXCLUDES(deviceLock);
  // Bridge or main thread. Forgets the entry of `connector` (its board was
  // replaced by another panel, or is gone): nothing of this device writes to
  // that connector afterwards. An override takes the lock and calls
  // RemoveBoardLocked.
  virtual void RemoveBoard(int connector) EXCLUDES(deviceLock);
  // Registry broadcasts of the simulator's start, stop and "Sim" state (main
  // thread). Nothing by default; an override takes the lock.
  virtual void Event_SIMStart() EXCLUDES(deviceLock) {}
  virtual void Event_SIMStop() EXCLUDES(deviceLock) {}
  virtual void Event_Sim(bool /*running*/) EXCLUDES(deviceLock) {}

  // Any thread; the accepted types never change.
  bool AcceptsBoardType(int boardType) const;
  bool ServesConnector(int connector) const EXCLUDES(deviceLock);
  // Registry broadcasts (main thread).
  void Event_AvionicsMasterSwitch(bool on) EXCLUDES(deviceLock);
  void Event_PanelLight(bool on) EXCLUDES(deviceLock);
  // Main thread, before the module drops the controller.
  void Event_ClearAllDisplays() EXCLUDES(deviceLock);
  // Returns once no call is running in the device and its requests to the
  // simulator are made. The registry calls it before it deletes a device that
  // another path may just have entered.
  void WaitUntilIdle() const EXCLUDES(deviceLock);

 protected:
  // Holds the device's lock for one public operation. On leaving it lets go
  // of the lock first and then makes the simulator requests the operation
  // asked for (CallSimulator), in order.
  class SCOPED_CAPABILITY DeviceCall {
   public:
    explicit DeviceCall(const CSimConnectDevice* device) ACQUIRE(device->deviceLock) : device_(device) {
      device_->deviceLock.Lock();
    }
    ~DeviceCall() RELEASE() {
      device_->deviceLock.Unlock();
      device_->simulatorCalls.RunWaiting();
    }
    DeviceCall(const DeviceCall&) = delete;
    DeviceCall& operator=(const DeviceCall&) = delete;

   private:
    const CSimConnectDevice* const device_;
  };

  CSimConnectDevice(int acceptedBoardType, const DeviceCreateParams* params);
  CSimConnectDevice(const std::vector<int>& acceptedBoardTypes, const DeviceCreateParams* params);

  // The base part of AddBoard and RemoveBoard.
  int AddBoardLocked(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) REQUIRES(deviceLock);
  void RemoveBoardLocked(int connector) REQUIRES(deviceLock);

  // Queues the display text, fitted to `digitCount` digits
  // (CZelnoraBoard::FitSegmentText), with 4 ms of room before and after it,
  // plus `extraRoom` after it; the controller gets it spaced out, the caller
  // goes on at once.
  int WriteDisplay(const BoardWriter* board, int firstDigit, const std::string& text, int digitCount, int justification,
                   char fill, std::chrono::milliseconds extraRoom = std::chrono::milliseconds(0)) REQUIRES(deviceLock);
  // A request to the simulator, made once the lock is let go (see DeviceCall).
  // `call` reads nothing the lock guards: what it needs, it captures.
  void CallSimulator(std::function<void()> call) REQUIRES(deviceLock);
  // Sends the event for the user's aircraft (through CallSimulator). A failed
  // send is logged, once.
  void TransmitClientEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data) REQUIRES(deviceLock);
  int ReadBoardSetting(int key, int defaultValue) const;
  void WriteBoardSetting(int key, int value) const;
  // The text read as hexadecimal digits (an optional "0x" first), up to the
  // first other character; 0 for none.
  static int HexStringToInt(const std::string& text);
  // The whole items of tagged object data inside the message, at most as many
  // as its define count says; nothing for a message too short to hold one.
  static std::vector<TaggedDatum> ReadTaggedData(const SIMCONNECT_RECV* pData, DWORD cbData);
  static float ReadLastStandby(const std::string& keyName, const std::string& iniFile, float defaultValue);
  void Log(LogLevel level, const char* tag, const char* format, ...) const __attribute__((format(printf, 4, 5)));
  // One line at level 2 when any call of the batch failed, naming `purpose`
  // ("registering the COM data"); nothing otherwise.
  void LogFailedBatch(const char* tag, const char* purpose, const SimulatorBatch& batch) const;
  // Logs an exception message with what the failed send was, at level 2. The
  // duplicate-event exception that a new device draws after a controller
  // reload is expected and skipped. A message too short is ignored.
  void LogSimConnectException(const SIMCONNECT_RECV* pData, DWORD cbData, const char* tag) const;

  // The 8.33 kHz tuning of the devices with COM radios (ComFractionTuning):
  // turns it on once the simulator is known to have the channels, takes the
  // spacing modes of a data message of its request, and turns a fraction knob
  // step of radio `com` (1, 2) into the set event of the next channel (false
  // where the fraction events are to be sent instead).
  void EnableChannelTuningIfOffered(ComFractionTuning& tuning, const ComFractionTuning::Ids& ids, const char* tag)
      REQUIRES(deviceLock);
  void TakeSpacingModes(ComFractionTuning& tuning, const SIMCONNECT_RECV* pData, DWORD cbData, const char* tag)
      REQUIRES(deviceLock);
  bool StepChannel(ComFractionTuning& tuning, int com, int direction, const char* tag) REQUIRES(deviceLock);

  // Guards the device's state below and in the derived devices.
  mutable platform::Mutex deviceLock;

  // Set at construction, read only afterwards.
  CSimConnectSendIDTracker sendIdTracker;     // locks itself
  mutable SimulatorCallQueue simulatorCalls;  // locks itself
  int menuEventId = 0;
  HANDLE hSimConnect = nullptr;  // for the send records only: calls go to `simulator`
  // Where the SimConnect calls go; null for a device made without params
  // (a factory's probe), which makes none. Locks itself where it must.
  std::shared_ptr<ISimulatorCalls> simulator;
  CModuleLog* log = nullptr;
  std::vector<int> acceptedBoardTypes;
  std::string iniFilePath;
  int radioType = RADIO_NOT_CONFIGURED;  // set by the derived constructor

  std::map<int, BoardEntry> boards GUARDED_BY(deviceLock);
  std::list<int> unconfiguredConnectors GUARDED_BY(deviceLock);
  bool avionicsOn GUARDED_BY(deviceLock) = false;
  bool panelLightOn GUARDED_BY(deviceLock) = false;
};

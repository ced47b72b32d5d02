// Base of the radio devices: one device serves every board of its class.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/DeviceLock.h"
#include "devices/SimConnectSendIDTracker.h"
#include "log/ModuleLog.h"
#include "simconnect/simconnect.h"

class CModuleLog;
class CZelnoraBoard;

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
struct DeviceCreateParams {
  HANDLE hSimConnect = nullptr;
  const std::string* iniFilePath = nullptr;
  int boardType = -1;
  int menuEventId = 0;
  CModuleLog* log = nullptr;
};

// A board's key in the settings' "Board" section is its connector times this
// plus its board type code (320482: a multi-COM panel in connector 3).
constexpr int kSettingKeyConnectorFactor = 100000;

// One board served by a device.
struct BoardEntry {
  // Shared with the controller socket. A board the controller has replaced, or
  // whose socket is gone, is detached: its commands fail without reaching the
  // wire, so holding it never touches freed memory.
  std::shared_ptr<CZelnoraBoard> board;
  int radioType = RADIO_NOT_CONFIGURED;
  int boardType = -1;
  int connector = -1;
  int settingKey = -1;
  int selection = 0;
};

class CSimConnectDevice {
 public:
  // Registry (RemoveAllDevices), with no lock held, once every broadcast and
  // every call holding the device lock has returned: in the controller link's
  // turn (a link that closes) or on the main thread (the module going away).
  // Stops every thread of the device and joins it; when connected, withdraws
  // the device's SimConnect registrations.
  virtual ~CSimConnectDevice();

  // Main thread (SimConnect dispatch), device lock held. Every
  // message the module receives; the device picks its own request, datum and
  // event ids and ignores the rest. `cbData` bounds every read of `pData`.
  virtual void SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) = 0;
  // Bridge's turn, device lock held (its input side). A switch of a board this
  // device serves changed: `state` 1 pressed, 0 released. Unknown connectors
  // and switches are ignored.
  virtual void ProcessSwitch(int connector, int switchNumber, int state) = 0;
  // Bridge's turn, device lock held (its input side). One step of an encoder;
  // `direction` is the first character of the controller's direction field.
  virtual void ProcessEncoder(int connector, int encoder, int direction) = 0;
  // Under the device lock, from Event_AvionicsMasterSwitch, for an entry whose
  // radioType is not -1: shows or clears the board as `avionicsOn` says.
  virtual void ApplyAvionicsState(BoardEntry& entry) = 0;
  // Under the device lock, from Event_PanelLight and from the base AddBoard
  // (before the entry is stored: work on `entry`, do not look it up): sets
  // the board's backlight as `panelLightOn` says.
  virtual void ApplyPanelLight(BoardEntry& entry) = 0;
  // Registry broadcast after a board discovery (bridge's turn) with the
  // device lock held; the single radio also calls it itself on the main
  // thread. Asks the user for the role of a board that has none.
  virtual void CheckAndConfigure() {}
  // Bridge's turn, device lock held. Stores the board's entry (replacing one of
  // the same connector) and returns its connector.
  virtual int AddBoard(std::shared_ptr<CZelnoraBoard> board, bool avionics, bool panelLight);
  // Bridge's turn, device lock held. Forgets the entry of `connector`
  // (its board was replaced by another panel, or is gone): nothing of this
  // device writes to that connector afterwards. Overrides call the base.
  virtual void RemoveBoard(int connector);
  // Registry broadcasts of the simulator's start, stop and "Sim" state (main
  // thread, device lock held). Nothing by default.
  virtual void Event_SIMStart() {}
  virtual void Event_SIMStop() {}
  virtual void Event_Sim(bool /*running*/) {}

  bool AcceptsBoardType(int boardType) const;
  bool ServesConnector(int connector) const;
  void Event_AvionicsMasterSwitch(bool on);
  void Event_PanelLight(bool on);
  void Event_ClearAllDisplays();

  // The device's own lock. Its state is reached from the simulator dispatch
  // (main thread) and from controller notifications (bridge thread): both
  // paths hold this lock around every call into the device. No other lock of
  // ours is held when it is taken.
  std::unique_lock<CDeviceLock> Lock() const { return std::unique_lock(deviceLock); }
  // The lock as controller inputs take it: they may run while another thread
  // holding it pauses between two paced commands.
  std::unique_lock<CDeviceLock::InputSide> InputLock() const { return std::unique_lock(deviceLock.Input()); }

 protected:
  CSimConnectDevice(int acceptedBoardType, const DeviceCreateParams* params);
  CSimConnectDevice(const std::vector<int>& acceptedBoardTypes, const DeviceCreateParams* params);

  int WriteDisplay(CZelnoraBoard* board, int firstDigit, const std::string& text, int digitCount, int justification,
                   char fill);
  HRESULT TransmitClientEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data);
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
  // Logs an exception message with what the failed send was, at level 2. The
  // duplicate-event exception that a new device draws after a controller
  // reload is expected and skipped. A message too short is ignored.
  void LogSimConnectException(const SIMCONNECT_RECV* pData, DWORD cbData, const char* tag) const;

  // Pacing of controller commands; inputs may reach the device meanwhile.
  void Pause(int milliseconds) const { deviceLock.PauseHolding(milliseconds); }

  CSimConnectSendIDTracker sendIdTracker;
  std::map<int, BoardEntry> boards;
  std::list<int> unconfiguredConnectors;
  bool avionicsOn = false;
  bool panelLightOn = false;
  int menuEventId = 0;
  HANDLE hSimConnect = nullptr;
  CModuleLog* log = nullptr;
  std::vector<int> acceptedBoardTypes;
  std::string iniFilePath;
  int radioType = RADIO_NOT_CONFIGURED;

 private:
  mutable CDeviceLock deviceLock;
};

// Transponder panel (board 0x5003): a four-digit code window, a keypad with
// the digits 0 to 7 and a clear key, an ident button, three rotary switches
// (mode, position, status) and ten backlight LEDs. Every transponder board
// shows the same text: the simulator's code, or the digits being keyed in.
//
// The keypad sends a code once its fourth digit is keyed. The clear key
// empties the window; a second clear within 3 s of an entry completed after
// the first one puts the code from before the simulator's last change back.
// The ident button and the rotaries become the custom events
// "QVK-XPNDR.Ident", ".Mode", ".Position" and ".Status" that an aircraft's
// own systems may subscribe to. Where the simulator has a transponder state
// that can be set, the mode rotary also sets it (TransponderStateForMode) and
// the ident button also sends "XPNDR_IDENT_ON".
//
// Locking as the base says: public operations take the device lock, so the
// keypad state and the code texts are never changed by both paths at once.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "devices/SimConnectDevice.h"

class CDevice_QVK_737NG_XPNDR : public CSimConnectDevice {
 public:
  // SimConnect identifiers of this device.
  enum : DWORD {
    DEFINITION_XPNDR = 301,
    REQUEST_XPNDR = 301,
    DEFINITION_XPNDR_STATE = 302,  // set only; simulators with a transponder state
  };
  enum DatumId : DWORD {
    DATA_NAME_XPNDR_VALUE = 301,
    DATA_NAME_XPNDR_AVAILABLE = 302,
    DATA_NAME_XPNDR_STATE = 303,
  };
  enum EventId : DWORD {
    EVENT_KEY_XPNDR_SET = 302,
    EVENT_ROTARY_1 = 303,  // "QVK-XPNDR.Mode"
    EVENT_ROTARY_2 = 304,  // "QVK-XPNDR.Position"
    EVENT_ROTARY_3 = 305,  // "QVK-XPNDR.Status"
    EVENT_IDENT_KEY = 306,
    EVENT_KEY_XPNDR_IDENT_ON = 307,  // simulators with a transponder state
  };

  // The mode rotary's positions: STBY, ALT OFF, XPNDR, TA, TA/RA.
  static constexpr int kFirstModeSwitch = 17;
  static constexpr int kLastModeSwitch = 21;
  // "TRANSPONDER STATE" for a mode rotary position (1 to 5): STBY → 1
  // (standby), ALT OFF → 3 (on, no altitude), XPNDR, TA and TA/RA → 4 (on with
  // altitude: TA and TA/RA are collision-avoidance modes that need the
  // altitude the transponder reports). nullopt for other positions.
  static std::optional<std::int32_t> TransponderStateForMode(int position);

  // Panel numbering.
  static constexpr int kFirstDigitSwitch = 1;  // keypad 0; switch 8 is keypad 7
  static constexpr int kLastDigitSwitch = 8;
  static constexpr int kClearSwitch = 9;
  static constexpr int kIdentSwitch = 10;
  static constexpr int kCodeDigits = 4;

  // How long after a completed entry a second clear restores the previous code.
  static constexpr std::chrono::seconds kQuickRestoreWindow{3};

  // The keypad's time source. Monotonic, so that setting the wall clock can
  // neither open nor close the quick-restore window.
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

  // Without params the device never talks to the simulator (factory probe).
  explicit CDevice_QVK_737NG_XPNDR(const DeviceCreateParams* params);
  // Stops request 301 and clears definition 301 when connected.
  ~CDevice_QVK_737NG_XPNDR() override;

  void SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) override EXCLUDES(deviceLock);
  void ProcessSwitch(int connector, int switchNumber, int state) override EXCLUDES(deviceLock);
  // The panel has no encoders.
  void ProcessEncoder(int connector, int encoder, int direction) override EXCLUDES(deviceLock);
  void ApplyAvionicsState(BoardEntry& entry) override REQUIRES(deviceLock);
  void ApplyPanelLight(BoardEntry& entry) override REQUIRES(deviceLock);
  // Shows the current text, then asks the board to report every switch again,
  // so that the rotaries bring the simulator in line with the panel.
  int AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) override EXCLUDES(deviceLock);

  // Replaces the keypad's clock (tests); an empty one restores the steady clock.
  void SetClock(SteadyNow clock) EXCLUDES(deviceLock);
  // The code a quick restore puts back.
  std::string PreviousCode() const EXCLUDES(deviceLock);

  // The simulator's code word as text: lowercase hexadecimal without leading
  // zeros (0x1200 gives "1200", 0x0012 gives "12", 0 gives "0").
  static std::string CodeText(int codeWord);

 protected:
  void RegisterSimConnectData();
  // Sends `enterData` to the simulator as the new code.
  void SetDisplayOnFSX() REQUIRES(deviceLock);
  // Shows `enterData` on every transponder board, right-aligned and zero-filled.
  void SetDisplayOnDevice() REQUIRES(deviceLock);

 private:
  void ReadTaggedCode(const SIMCONNECT_RECV* pData, DWORD cbData) REQUIRES(deviceLock);
  void TakeSimulatorCode(int codeWord) REQUIRES(deviceLock);
  void KeyDigit(int digit) REQUIRES(deviceLock);
  void KeyClear() REQUIRES(deviceLock);
  void SendPanelEvent(EventId eventId, DWORD data, const char* failure) REQUIRES(deviceLock);
  // Turns the transponder state on once the simulator is known to have it, and
  // sets it from the mode rotary if that has reported a position already.
  void EnableTransponderStateIfOffered() REQUIRES(deviceLock);
  void SetTransponderState() REQUIRES(deviceLock);

  // Digits keyed so far; -1 while no entry is under way.
  int enterPosition GUARDED_BY(deviceLock) = -1;
  // The simulator's current code (CodeText).
  std::string displayCode GUARDED_BY(deviceLock);
  // What the windows show: a copy of displayCode, or the digits keyed so far.
  std::string enterData GUARDED_BY(deviceLock);
  // displayCode as it was before the simulator's last code change.
  std::string previousCode GUARDED_BY(deviceLock);
  // Set by a clear key press, cleared only by the press that restores.
  bool clearPressed GUARDED_BY(deviceLock) = false;
  // When the last entry begun after a clear key press was completed; none yet.
  std::optional<std::chrono::steady_clock::time_point> lastEntryTime GUARDED_BY(deviceLock);
  SteadyNow now GUARDED_BY(deviceLock);
  // Set once the simulator is known to have a transponder state.
  bool stateSettable GUARDED_BY(deviceLock) = false;
  // The mode rotary's last position (1 to 5); 0 before any.
  int modePosition GUARDED_BY(deviceLock) = 0;
};

// Single radio panels (boards 0x5001, 0x5004 to 0x5007): an active and a
// standby window, a transfer button, a display-test switch, a dual knob and,
// on ADF panels, an ident switch. Each board gets a role (COM1, COM2, NAV1,
// NAV2, ADF1, ADF2) that decides what it shows and which simulator events it
// sends; boards that share a role show the same frequencies.
//
// A board without a stored role is asked for one through a simulator menu
// while it shows a moving dash pattern (the identify thread); one radio at a
// time, in the order the boards were added. The add-on sub-item "Reset SINGLE
// Radio Assignments" forgets every role after a confirmation and asks again.
//
// The ADF standby frequency belongs to the device: the knob tunes it, the
// transfer button sends it to the simulator as the new active frequency, and
// it is remembered in INI section "LastStandby" across restarts.
//
// Locking as the base says: public operations take the device lock, the
// rest runs under it. The identify thread takes no lock of the device: it
// works on copies of its board and connector, and the device stops and joins
// it (with the device lock held: the thread never waits for it, and a step
// only queues one line) before it lets go of that board or ends.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/ComFractionTuning.h"
#include "devices/IdentifyThread.h"
#include "devices/SimConnectDevice.h"

class CDevice_QVK_737NG_SINGLE : public CSimConnectDevice {
 public:
  // SimConnect identifiers of this device.
  enum : DWORD {
    DEFINITION_RADIO = 201,
    REQUEST_RADIO = 201,
    DEFINITION_COM_SPACING = 202,  // simulators with 8.33 kHz channels only
    REQUEST_COM_SPACING = 202,
  };
  enum DatumId : DWORD {
    DATA_RADIO_COM_A_1_FREQ = 201,
    DATA_RADIO_COM_S_1_FREQ = 202,
    DATA_RADIO_COM_A_2_FREQ = 203,
    DATA_RADIO_COM_S_2_FREQ = 204,
    DATA_RADIO_NAV_A_1_FREQ = 205,
    DATA_RADIO_NAV_S_1_FREQ = 206,
    DATA_RADIO_NAV_A_2_FREQ = 207,
    DATA_RADIO_NAV_S_2_FREQ = 208,
    DATA_RADIO_ADF_A_1_FREQ = 209,
    DATA_RADIO_ADF_S_1_FREQ = 210,  // only triggers loading the device's own standby
    DATA_RADIO_ADF_A_2_FREQ = 211,
    DATA_RADIO_ADF_S_2_FREQ = 212,  // likewise for ADF2
    DATA_COM_1_SPACING = 213,
    DATA_COM_2_SPACING = 214,
  };
  enum EventId : DWORD {
    EVENT_MENU_GENERIC = 201,
    EVENT_MENU_NAV = 202,
    EVENT_MENU_COMM = 203,
    EVENT_MENU_ADF = 204,
    EVENT_MENU_RESET = 205,
    EVENT_MENU_RESET_ITEM = 206,  // add-on sub-item "Reset SINGLE Radio Assignments"
    EVENT_KEY_COM_1_FRACT_DEC = 207,
    EVENT_KEY_COM_1_FRACT_INC = 208,
    EVENT_KEY_COM_1_WHOLE_DEC = 209,
    EVENT_KEY_COM_1_WHOLE_INC = 210,
    EVENT_KEY_COM_1_SWAP = 211,
    EVENT_KEY_COM_2_FRACT_DEC = 212,
    EVENT_KEY_COM_2_FRACT_INC = 213,
    EVENT_KEY_COM_2_WHOLE_DEC = 214,
    EVENT_KEY_COM_2_WHOLE_INC = 215,
    EVENT_KEY_COM_2_SWAP = 216,
    EVENT_KEY_NAV_1_FRACT_DEC = 217,
    EVENT_KEY_NAV_1_FRACT_INC = 218,
    EVENT_KEY_NAV_1_WHOLE_DEC = 219,
    EVENT_KEY_NAV_1_WHOLE_INC = 220,
    EVENT_KEY_NAV_1_SWAP = 221,
    EVENT_KEY_NAV_2_FRACT_DEC = 223,
    EVENT_KEY_NAV_2_FRACT_INC = 224,
    EVENT_KEY_NAV_2_WHOLE_DEC = 225,
    EVENT_KEY_NAV_2_WHOLE_INC = 226,
    EVENT_KEY_NAV_2_SWAP = 227,
    EVENT_KEY_ADF_1_COMPLETE_SET = 229,
    EVENT_KEY_ADF_1_IDENT_DISABLE = 231,
    EVENT_KEY_ADF_1_IDENT_ENABLE = 232,
    EVENT_KEY_ADF_2_COMPLETE_SET = 233,
    EVENT_KEY_ADF_2_IDENT_DISABLE = 235,
    EVENT_KEY_ADF_2_IDENT_ENABLE = 236,
    EVENT_KEY_COM_1_STBY_SET_HZ = 237,  // simulators with 8.33 kHz channels only
    EVENT_KEY_COM_2_STBY_SET_HZ = 238,
  };
  static constexpr ComFractionTuning::Ids kChannelTuningIds{DEFINITION_COM_SPACING,
                                                            REQUEST_COM_SPACING,
                                                            {DATA_COM_1_SPACING, DATA_COM_2_SPACING},
                                                            {EVENT_KEY_COM_1_STBY_SET_HZ, EVENT_KEY_COM_2_STBY_SET_HZ}};

  // Input codes: switches as the controller numbers them, encoder steps
  // folded in as 10 × encoder + 90, plus 1 for direction 'W'.
  static constexpr int kInputTransfer = 1;
  static constexpr int kInputDisplayTest = 2;
  static constexpr int kInputIdentOff = 11;
  static constexpr int kInputIdentOn = 12;
  static constexpr int kInputFractionDown = 100;
  static constexpr int kInputFractionUp = 101;
  static constexpr int kInputWholeDown = 110;
  static constexpr int kInputWholeUp = 111;

  // Windows: five digits each, the active from digit 1, the standby from 7.
  static constexpr int kActiveDigit = 1;
  static constexpr int kStandbyDigit = 7;
  static constexpr int kWindowDigits = 5;

  // The ADF standby stays within this band, wrapping at either end.
  static constexpr float kAdfLowestKHz = 100.0f;
  static constexpr float kAdfHighestKHz = 1799.9f;

  // Time between two steps of the identify pattern.
  static constexpr std::chrono::milliseconds kIdentifyStep{500};

  // Without params the device never talks to the simulator (factory probe).
  explicit CDevice_QVK_737NG_SINGLE(const DeviceCreateParams* params);
  // Stops the identify thread; when connected, removes the reset sub-item,
  // stops request 201 and clears definition 201.
  ~CDevice_QVK_737NG_SINGLE() override;

  void SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) override EXCLUDES(deviceLock);
  void ProcessSwitch(int connector, int switchNumber, int state) override EXCLUDES(deviceLock);
  void ProcessEncoder(int connector, int encoder, int direction) override EXCLUDES(deviceLock);
  void ApplyAvionicsState(BoardEntry& entry) override REQUIRES(deviceLock);
  void ApplyPanelLight(BoardEntry& entry) override REQUIRES(deviceLock);
  // Shows the assignment menu for the first radio still without a role.
  void CheckAndConfigure() override EXCLUDES(deviceLock);
  // Shows the role's frequencies on a configured board; an ADF board is asked
  // to report its ident switch again.
  int AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) override EXCLUDES(deviceLock);
  // Also stops the identify pattern when it runs on that connector.
  void RemoveBoard(int connector) override EXCLUDES(deviceLock);

  // True while the identify pattern runs (any thread, no device lock).
  bool IsIdentifying() const;
  // Connector whose assignment menu is up; -1 for none.
  int ConfiguringConnector() const EXCLUDES(deviceLock);

  static bool IsAdfRole(int role) { return role == RADIO_ADF1 || role == RADIO_ADF2; }
  static bool IsRole(int role) { return role >= RADIO_COM1 && role <= RADIO_NAV2; }
  // The window text of a frequency: MHz with three decimals for COM and NAV
  // ("118.025", cut to 118.02 by the five-digit window), an 8.33 kHz COM
  // channel without its leading 1 ("18.005"), kHz with one decimal and at
  // least four whole digits for ADF ("0350.5").
  static std::string FrequencyText(int role, float kHz);
  // The data word of ADF_COMPLETE_SET: the frequency's decimal digits as BCD
  // nibbles, four of whole kHz, one of tenths, three zero (350.5 → 0x03505000).
  static std::uint32_t AdfFrequencyToBcd(float kHz);
  // The role an item (0-based) of an assignment menu stands for; -1 for none.
  static int RoleForMenuItem(DWORD menuEventId, DWORD item);
  // The assignment menu a board type is asked with (EVENT_MENU_…).
  static DWORD MenuForBoardType(int boardType);
  // A role as its menu item and the panel's window name it: "COM1" … "ADF2".
  static std::string RoleName(int role);

 protected:
  void InitEventTables();
  void RegisterSimConnectData();
  // The window, then `pauseMs` more room for the controller (0 or less: none).
  void WriteFrequencyToBoard(int role, const BoardWriter* board, int firstDigit, float kHz, int pauseMs)
      REQUIRES(deviceLock);
  // Every board of the role, then `pauseMs` more room (0 or less: none).
  void WriteFrequency(int role, int firstDigit, float kHz, int pauseMs) REQUIRES(deviceLock);
  void ProcessADF(BoardEntry& entry, int inputCode) REQUIRES(deviceLock);
  void AdjustAdfStandby(BoardEntry& entry, float deltaKHz) REQUIRES(deviceLock);
  void SaveLastStandby(int role, float kHz);

  // Assignment menus.
  void ConfigureDevice(DWORD menuEventId, DWORD result) REQUIRES(deviceLock);
  void FinishConfig(int role) REQUIRES(deviceLock);
  void ResetDevices(DWORD result) REQUIRES(deviceLock);
  void ShowResetMenu() REQUIRES(deviceLock);

  // The identify thread's body: the dash pattern on `board` every `step`
  // until `thread` is stopped, then both windows blanked. Reads nothing of
  // the device.
  static void threadMoveDisplay(CIdentifyThread& thread, const BoardWriter& board, int connector, CModuleLog* log,
                                std::chrono::milliseconds step);

 private:
  void ProcessSwitchLocked(int connector, int switchNumber, int state) REQUIRES(deviceLock);
  void CheckAndConfigureLocked() REQUIRES(deviceLock);
  void ReadTaggedFrequencies(const SIMCONNECT_RECV* pData, DWORD cbData) REQUIRES(deviceLock);
  // Turns the 8.33 kHz tuning on once the simulator is known to have it.
  void EnableChannelTuningIfOffered() REQUIRES(deviceLock);
  // The fraction knob of a COM role on a simulator with 8.33 kHz channels;
  // false where the fraction events are to be sent instead.
  bool StepChannel(int role, int inputCode) REQUIRES(deviceLock);
  void HandleEvent(const SIMCONNECT_RECV_EVENT& event) REQUIRES(deviceLock);
  void LoadAdfStandby(int role) REQUIRES(deviceLock);
  void StartIdentify() REQUIRES(deviceLock);
  void StopIdentify() REQUIRES(deviceLock);
  void ShowMenu(DWORD menuEventId) REQUIRES(deviceLock);
  // The panel's own way to a role, beside the menu and where the simulator
  // shows none: the knob steps through the roles the menu offers, each
  // written on the active window, and transfer takes the one shown. False
  // for an input that chooses nothing.
  bool ChooseRoleOnPanel(BoardEntry& entry, int inputCode, int state) REQUIRES(deviceLock);
  // Where the simulator's answer to Open says nothing yet, it counts as one
  // of the FSX family, which shows menus.
  bool SimulatorShowsMenus() const;

  // role → input code → client event id; filled by the constructor, read only afterwards
  std::map<int, std::map<int, DWORD>> eventTables;
  // role → last known frequencies; an entry is made, all 0, on first lookup
  std::map<int, RadioFrequencies> frequencies GUARDED_BY(deviceLock);
  ComFractionTuning channelTuning GUARDED_BY(deviceLock);
  // Connector whose assignment menu is up; -1 for none.
  int configuringConnector GUARDED_BY(deviceLock) = -1;
  // The menu item that radio's window shows, chosen on the panel; -1 for none.
  int roleChoice GUARDED_BY(deviceLock) = -1;
  // The menu taken off the screen after a choice on the panel; 0 for none.
  DWORD menuRemovedByPanel GUARDED_BY(deviceLock) = 0;
  // The identify thread ("identifyRunning" while it runs; locks itself,
  // started and stopped under the device lock) and the connector it serves.
  CIdentifyThread identify;
  int identifyConnector GUARDED_BY(deviceLock) = -1;
};

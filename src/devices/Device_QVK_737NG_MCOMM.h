// Multi-COM radio panel (board 0x5002): one active and one standby display,
// a transfer switch, two tuning encoders, six channel selectors with an
// indicator LED each and eight panel-light LEDs. Every board has its own
// selected channel (kept in the entry's `selection` and in INI section
// "Board"); channel 3 is the simulator's COM1, channel 4 its COM2, channels
// 5 to 8 carry no data and no events.
//
// Locking as the base says: public operations take the device lock, the
// rest runs under it.
#pragma once
#include <map>
#include <string>

#include "devices/ComFractionTuning.h"
#include "devices/SimConnectDevice.h"

class CDevice_QVK_737NG_MCOMM : public CSimConnectDevice {
 public:
  // SimConnect identifiers of this device.
  enum : DWORD {
    DEFINITION_RADIO_COM = 401,
    REQUEST_RADIO_COM = 401,
    DEFINITION_COM_SPACING = 402,  // simulators with 8.33 kHz channels only
    REQUEST_COM_SPACING = 402,
  };
  enum DatumId : DWORD {
    DATA_RADIO_COM_A_1_FREQ = 401,
    DATA_RADIO_COM_S_1_FREQ = 402,
    DATA_RADIO_COM_A_2_FREQ = 403,
    DATA_RADIO_COM_S_2_FREQ = 404,
    DATA_COM_1_SPACING = 405,
    DATA_COM_2_SPACING = 406,
  };
  enum EventId : int {
    EVENT_NONE = -1,
    EVENT_KEY_COM_1_FRACT_DEC = 402,
    EVENT_KEY_COM_1_FRACT_INC = 403,
    EVENT_KEY_COM_1_WHOLE_DEC = 404,
    EVENT_KEY_COM_1_WHOLE_INC = 405,
    EVENT_KEY_COM_1_SWAP = 406,
    EVENT_KEY_COM_2_FRACT_DEC = 407,
    EVENT_KEY_COM_2_FRACT_INC = 408,
    EVENT_KEY_COM_2_WHOLE_DEC = 409,
    EVENT_KEY_COM_2_WHOLE_INC = 410,
    EVENT_KEY_COM_2_SWAP = 411,
    EVENT_KEY_COM_1_STBY_SET_HZ = 412,  // simulators with 8.33 kHz channels only
    EVENT_KEY_COM_2_STBY_SET_HZ = 413,
  };

  static constexpr ComFractionTuning::Ids kChannelTuningIds{DEFINITION_COM_SPACING,
                                                            REQUEST_COM_SPACING,
                                                            {DATA_COM_1_SPACING, DATA_COM_2_SPACING},
                                                            {EVENT_KEY_COM_1_STBY_SET_HZ, EVENT_KEY_COM_2_STBY_SET_HZ}};

  // Channels with simulator data and events.
  static constexpr int kChannelCom1 = 3;
  static constexpr int kChannelCom2 = 4;
  // The channels the panel has selectors for (3 to 8).
  static constexpr int kFirstChannel = 3;
  static constexpr int kLastChannel = 8;
  // Display positions (first digit of each six-digit window).
  static constexpr int kActivePosition = 1;
  static constexpr int kStandbyPosition = 7;
  static constexpr int kFrequencyDigits = 6;

  // Without params the device never talks to the simulator (factory probe).
  explicit CDevice_QVK_737NG_MCOMM(const DeviceCreateParams* params);
  // Stops request 401 and clears definition 401 when connected.
  ~CDevice_QVK_737NG_MCOMM() override;

  void SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) override EXCLUDES(deviceLock);
  void ProcessSwitch(int connector, int switchNumber, int state) override EXCLUDES(deviceLock);
  // Folds encoder steps into virtual switches 100/101 (encoder 1) and 110/111
  // (encoder 2); direction 'W' is the higher one.
  void ProcessEncoder(int connector, int encoder, int direction) override EXCLUDES(deviceLock);
  void ApplyAvionicsState(BoardEntry& entry) override REQUIRES(deviceLock);
  void ApplyPanelLight(BoardEntry& entry) override REQUIRES(deviceLock);
  // Shows the board's stored channel (COM1 when none is stored).
  int AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) override EXCLUDES(deviceLock);

  // Indicator LED of a channel selector: channels 3..8 → LEDs 9..14, any other → 9.
  static int IndicatorLedForChannel(int channel);
  // "118.025" for 118025 kHz; the empty text (a blank display) for exactly 0.
  static std::string FrequencyText(float kHz);

 protected:
  void RegisterSimConnectData();
  void InitEventTables();
  void Send_ClientEvent(int channel, int switchNumber) REQUIRES(deviceLock);
  void SwitchRadioChannel(BoardEntry* entry, int channel) REQUIRES(deviceLock);
  // Writes to every board that has `channel` selected, then leaves the
  // controller `pauseMs` more room (0 or less: none).
  void WriteFrequency(int channel, int position, float kHz, int pauseMs) REQUIRES(deviceLock);
  void WriteFrequencyToBoard(const BoardWriter& board, int position, float kHz, int pauseMs) REQUIRES(deviceLock);

 private:
  void ProcessSwitchLocked(int connector, int switchNumber, int state) REQUIRES(deviceLock);
  void ReadTaggedFrequencies(const SIMCONNECT_RECV* pData, DWORD cbData) REQUIRES(deviceLock);
  // Turns the 8.33 kHz tuning on once the simulator is known to have it.
  void EnableChannelTuningIfOffered() REQUIRES(deviceLock);
  // The fraction knob on a simulator with 8.33 kHz channels; false where the
  // fraction events are to be sent instead.
  bool StepChannel(int channel, int switchNumber) REQUIRES(deviceLock);

  // channel → switch number → client event id (EVENT_NONE for no event);
  // filled by the constructor, read only afterwards
  std::map<int, std::map<int, int>> eventTables;
  // channel → last values the simulator reported
  std::map<int, RadioFrequencies> frequencies GUARDED_BY(deviceLock);
  ComFractionTuning channelTuning GUARDED_BY(deviceLock);
};

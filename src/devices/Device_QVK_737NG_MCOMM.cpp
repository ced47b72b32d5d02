/*
 * Drives the multi-COM panel. The constructor fills the event tables and registers the COM
 * frequency data and events with the simulator. The dispatch procedure stores reported frequencies
 * per channel and repaints the windows of every board that has that channel selected. A switch or
 * encoder press either sends the client event for the board's selected channel or moves that
 * board's selection. Public entry points take the device lock through DeviceCall and then call the
 * Locked helpers. The 8.33 kHz channelTuning gets the first say before a fraction event is sent.
 */
#include "devices/Device_QVK_737NG_MCOMM.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kBoardType = 0x5002;
constexpr int kIndicatorOffLed = 9;  // shown for channels outside 3..8
// Room the controller gets after each indicator and panel-light LED, and
// between the two windows of a panel.
constexpr CommandPacing kAfterLed{std::chrono::milliseconds(0), std::chrono::milliseconds(4)};
constexpr int kBetweenWindowsPause = 4;
// Panel-light LEDs 1 to 8 inclusive, walked by ApplyPanelLight; the channel indicators start above
// them, at 9.
constexpr int kFirstPanelLightLed = 1;
constexpr int kLastPanelLightLed = 8;

// Data requested on change only, with a datum id before each value.
constexpr DWORD kRequestFlags = SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED;

// Switches that send a client event; the others select channels or do nothing.
bool SendsEvent(int switchNumber) {
  // Switch 1 is the transfer and 2 the spare; 100/101 and 110/111 are the virtual switches that
  // ProcessEncoder makes from encoder steps.
  switch (switchNumber) {
    case 1:
    case 2:
    case 100:
    case 101:
    case 110:
    case 111:
      return true;
    default:
      return false;
  }
}

// Selectors are numbered as the channels they select: SwitchRadioChannel is given the switch
// number itself as the channel, so switch 5 selects channel 5.
bool SelectsChannel(int switchNumber) { return switchNumber >= 3 && switchNumber <= 8; }

}  // namespace

CDevice_QVK_737NG_MCOMM::CDevice_QVK_737NG_MCOMM(const DeviceCreateParams* params)
    : CSimConnectDevice(kBoardType, params), channelTuning(kChannelTuningIds) {
  radioType = RADIO_MULTI_COM;
  if (simulator) {
    InitEventTables();
    RegisterSimConnectData();
    // EnableChannelTuningIfOffered needs the device lock, so the guard covers the rest of the
    // constructor; the open message runs the same check again later.
    DeviceCall guard(this);
    EnableChannelTuningIfOffered();
  }
}

// The lock is held only to read the guarded channelTuning; the withdraw and teardown calls run
// after it is released.
CDevice_QVK_737NG_MCOMM::~CDevice_QVK_737NG_MCOMM() {
  if (!simulator) return;
  bool tuningRegistered = false;
  {
    DeviceCall guard(this);
    tuningRegistered = channelTuning.Enabled();
  }
  // Results ignored on purpose: the device goes away whatever they are, and
  // where they fail the link is closing, and the simulator drops a closed
  // client's requests and definitions itself.
  if (tuningRegistered) ComFractionTuning::Withdraw(*simulator, kChannelTuningIds);
  (void)simulator->RequestDataOnSimObject(REQUEST_RADIO_COM, DEFINITION_RADIO_COM, SIMCONNECT_PERIOD_NEVER,
                                          kRequestFlags);
  (void)simulator->ClearDataDefinition(DEFINITION_RADIO_COM);
}

// Adds the four COM frequencies to definition 401 as float kHz, each tagged with its datum id so
// ReadTaggedFrequencies can tell them apart, and asks for them every visual frame but only when
// they change. Every result goes through one SimulatorBatch, so a failing call does not stop the
// later ones, and LogFailedBatch gets the whole batch at the end.
void CDevice_QVK_737NG_MCOMM::RegisterSimConnectData() {
  const char* tag = "CDevice_QVK_737NG_MCOMM::RegisterSimConnectData";
  Log(LogLevel::kProgress, tag, "Adding COM data\n");

  struct Datum {
    DWORD id;
    const char* variable;
    const char* description;
  };
  static constexpr Datum kDatums[] = {
      {DATA_RADIO_COM_A_1_FREQ, "COM ACTIVE FREQUENCY:1", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_A_1_FREQ"},
      {DATA_RADIO_COM_S_1_FREQ, "COM STANDBY FREQUENCY:1", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_S_1_FREQ"},
      {DATA_RADIO_COM_A_2_FREQ, "COM ACTIVE FREQUENCY:2", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_A_2_FREQ"},
      {DATA_RADIO_COM_S_2_FREQ, "COM STANDBY FREQUENCY:2", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_S_2_FREQ"},
  };
  SimulatorBatch batch;
  for (const Datum& datum : kDatums) {
    batch.Check(simulator->AddToDataDefinition(DEFINITION_RADIO_COM, datum.variable, "Khz", SIMCONNECT_DATATYPE_FLOAT32,
                                               datum.id),
                datum.variable);
    // One record per call and in call order; the COM2 mapping loop below adds none.
    sendIdTracker.AddSendRecord(datum.description);
  }

  Log(LogLevel::kProgress, tag, "Requesting data on sim object\n");
  const HRESULT requested =
      batch.Check(simulator->RequestDataOnSimObject(REQUEST_RADIO_COM, DEFINITION_RADIO_COM,
                                                    SIMCONNECT_PERIOD_VISUAL_FRAME, kRequestFlags),
                  "the COM data request");
  // The request's HRESULT is logged as eight hex digits whether or not it failed.
  Log(LogLevel::kProgress, tag, "Returned: %.08X\n", static_cast<unsigned>(requested));

  Log(LogLevel::kProgress, tag, "Mapping client events\n");
  Log(LogLevel::kProgress, tag, "   COM1 Radio\n");
  struct Mapping {
    DWORD id;
    const char* simEvent;
    const char* description;  // nullptr: not recorded
  };
  // The COM1 rows carry descriptions and are recorded; the COM2 rows hold nullptr and their loop
  // never calls AddSendRecord.
  static constexpr Mapping kCom1[] = {
      {EVENT_KEY_COM_1_FRACT_DEC, "COM_RADIO_FRACT_DEC",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_COM_1_FRACT_DEC"},
      {EVENT_KEY_COM_1_FRACT_INC, "COM_RADIO_FRACT_INC",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_COM_1_FRACT_INC"},
      {EVENT_KEY_COM_1_WHOLE_DEC, "COM_RADIO_WHOLE_DEC",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_COM_1_WHOLE_DEC"},
      {EVENT_KEY_COM_1_WHOLE_INC, "COM_RADIO_WHOLE_INC",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_COM_1_WHOLE_INC"},
      {EVENT_KEY_COM_1_SWAP, "COM_STBY_RADIO_SWAP", "SimConnect_MapClientEventToSimEvent - EVENT_KEY_COM_1_SWAP"},
  };
  static constexpr Mapping kCom2[] = {
      {EVENT_KEY_COM_2_FRACT_DEC, "COM2_RADIO_FRACT_DEC", nullptr},
      {EVENT_KEY_COM_2_FRACT_INC, "COM2_RADIO_FRACT_INC", nullptr},
      {EVENT_KEY_COM_2_WHOLE_DEC, "COM2_RADIO_WHOLE_DEC", nullptr},
      {EVENT_KEY_COM_2_WHOLE_INC, "COM2_RADIO_WHOLE_INC", nullptr},
      {EVENT_KEY_COM_2_SWAP, "COM2_RADIO_SWAP", nullptr},
  };
  for (const Mapping& mapping : kCom1) {
    batch.Check(simulator->MapClientEventToSimEvent(mapping.id, mapping.simEvent), mapping.simEvent);
    sendIdTracker.AddSendRecord(mapping.description);
  }
  Log(LogLevel::kProgress, tag, "   COM2 Radio\n");
  for (const Mapping& mapping : kCom2) {
    batch.Check(simulator->MapClientEventToSimEvent(mapping.id, mapping.simEvent), mapping.simEvent);
  }
  LogFailedBatch(tag, "registering the COM data and events", batch);
}

// Channels 5 to 8 get tables of EVENT_NONE only. ProcessSwitchLocked gives up on a selection that
// has no table, so these tables let their selectors still switch back, while every other switch on
// them logs and sends nothing.
void CDevice_QVK_737NG_MCOMM::InitEventTables() {
  // Keys: encoder 1 down/up, encoder 2 down/up, transfer, spare switch 2.
  eventTables[kChannelCom1] = {{100, EVENT_KEY_COM_1_FRACT_DEC}, {101, EVENT_KEY_COM_1_FRACT_INC},
                               {110, EVENT_KEY_COM_1_WHOLE_DEC}, {111, EVENT_KEY_COM_1_WHOLE_INC},
                               {1, EVENT_KEY_COM_1_SWAP},        {2, EVENT_NONE}};
  eventTables[kChannelCom2] = {{100, EVENT_KEY_COM_2_FRACT_DEC}, {101, EVENT_KEY_COM_2_FRACT_INC},
                               {110, EVENT_KEY_COM_2_WHOLE_DEC}, {111, EVENT_KEY_COM_2_WHOLE_INC},
                               {1, EVENT_KEY_COM_2_SWAP},        {2, EVENT_NONE}};
  for (int channel = 5; channel <= 8; ++channel) {
    eventTables[channel] = {{100, EVENT_NONE}, {101, EVENT_NONE}, {110, EVENT_NONE},
                            {111, EVENT_NONE}, {1, EVENT_NONE},   {2, EVENT_NONE}};
  }
}

int CDevice_QVK_737NG_MCOMM::IndicatorLedForChannel(int channel) {
  // Example: channel 3 lights LED 9 and channel 8 lights LED 14; 0 or -1 also gives 9, so an
  // out-of-range channel shares channel 3's LED.
  if (channel >= 3 && channel <= 8) return channel + 6;
  return kIndicatorOffLed;
}

std::string CDevice_QVK_737NG_MCOMM::FrequencyText(float kHz) {
  if (kHz == 0.0f) return std::string();
  char text[16];  // at most 15 characters, whatever the value
  // The kHz value is divided by 1000 and shown as MHz with three decimals: 121500 kHz gives
  // "121.500".
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(kHz) / 1000.0);
  return text;
}

void CDevice_QVK_737NG_MCOMM::SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) {
  const char* tag = "CDevice_QVK_737NG_MCOMM::SimConnectModuleDispatchProc";
  // Messages shorter than the common header are dropped before the lock is taken.
  if (!pData || cbData < sizeof(SIMCONNECT_RECV)) return;
  DeviceCall guard(this);

  switch (pData->dwID) {
    case SIMCONNECT_RECV_ID_EXCEPTION:
      LogSimConnectException(pData, cbData, tag);
      return;
    case SIMCONNECT_RECV_ID_OPEN:
      // On open, the 8.33 kHz availability check runs again, as it does in the constructor.
      EnableChannelTuningIfOffered();
      return;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA: {
      // Only the fields before dwData are needed to read dwRequestID; the readers below get cbData
      // to bound the rest.
      if (cbData < offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData)) return;
      const auto* data = reinterpret_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData);
      // Both tests run, but the two request ids differ (401 and 402), so at most one reader
      // handles a message.
      if (data->dwRequestID == REQUEST_RADIO_COM) ReadTaggedFrequencies(pData, cbData);
      if (data->dwRequestID == REQUEST_COM_SPACING) TakeSpacingModes(channelTuning, pData, cbData, tag);
      return;
    }
    default:
      return;
  }
}

// Worked case: a message with COM1 active, COM1 standby and COM1 active again records (3,1) and
// (3,7) once each. It writes two windows, and the active one shows the later value.
void CDevice_QVK_737NG_MCOMM::ReadTaggedFrequencies(const SIMCONNECT_RECV* pData, DWORD cbData) {
  // Every item is applied first and each changed window written once after,
  // so however many items a message holds, it costs at most four writes.
  std::vector<std::pair<int, int>> changed;  // (channel, position), first change first
  for (const TaggedDatum& item : ReadTaggedData(pData, cbData)) {
    int channel = 0;
    int position = 0;
    switch (item.datumId) {
      case DATA_RADIO_COM_A_1_FREQ:
        channel = kChannelCom1;
        position = kActivePosition;
        frequencies[channel].activeKHz = item.AsFloat();
        break;
      case DATA_RADIO_COM_S_1_FREQ:
        channel = kChannelCom1;
        position = kStandbyPosition;
        frequencies[channel].standbyKHz = item.AsFloat();
        // Standby values also go to channelTuning, as radio 1 or 2; active values do not.
        channelTuning.StandbyReported(1, item.AsFloat());
        break;
      case DATA_RADIO_COM_A_2_FREQ:
        channel = kChannelCom2;
        position = kActivePosition;
        frequencies[channel].activeKHz = item.AsFloat();
        break;
      case DATA_RADIO_COM_S_2_FREQ:
        channel = kChannelCom2;
        position = kStandbyPosition;
        frequencies[channel].standbyKHz = item.AsFloat();
        channelTuning.StandbyReported(2, item.AsFloat());
        break;
      default:
        Log(LogLevel::kProgress, "CDevice_QVK_737NG_MCOMM::SimConnectModuleDispatchProc", "Unknown datum ID: %d\n",
            static_cast<int>(item.datumId));
        // continue skips the changed list, so an unknown id repaints nothing.
        continue;
    }
    const std::pair<int, int> window{channel, position};
    if (std::find(changed.begin(), changed.end(), window) == changed.end()) changed.push_back(window);
  }
  for (const auto& [channel, position] : changed) {
    const RadioFrequencies& shown = frequencies[channel];
    // No gap after these writes (pauseMs 0).
    WriteFrequency(channel, position, position == kActivePosition ? shown.activeKHz : shown.standbyKHz, 0);
  }
}

// The text is formatted once and written to every matching board. The gap is requested once, on
// the last board written, and not at all when no board has the channel selected.
void CDevice_QVK_737NG_MCOMM::WriteFrequency(int channel, int position, float kHz, int pauseMs) {
  const std::string text = FrequencyText(kHz);
  const BoardWriter* written = nullptr;
  for (auto& [connector, entry] : boards) {
    // A board entry without a controller tests false and is skipped.
    if (entry.selection != channel || !entry.board) continue;
    WriteDisplay(&entry.board, position, text, kFrequencyDigits, AlignLeft, ' ');
    written = &entry.board;
  }
  if (written && pauseMs > 0) written->Gap(std::chrono::milliseconds(pauseMs));
}

void CDevice_QVK_737NG_MCOMM::WriteFrequencyToBoard(const BoardWriter& board, int position, float kHz, int pauseMs) {
  if (!board) return;
  // Here the pause goes with the write itself, with negative values clamped to 0, instead of
  // WriteFrequency's separate Gap call.
  WriteDisplay(&board, position, FrequencyText(kHz), kFrequencyDigits, AlignLeft, ' ',
               std::chrono::milliseconds(std::max(pauseMs, 0)));
}

void CDevice_QVK_737NG_MCOMM::ProcessEncoder(int connector, int encoder, int direction) {
  DeviceCall guard(this);
  // Encoder 1 gives 100, or 101 for 'W'; encoder 2 gives 110, or 111 for 'W' (10·2 + 90 + 1). Each
  // step counts as a press, state 1.
  const int virtualSwitch = 10 * encoder + 90 + (direction == 'W' ? 1 : 0);
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_MCOMM::ProcessEncoder", "Converted Encoder %d / %c into %d\n", encoder,
      direction, virtualSwitch);
  ProcessSwitchLocked(connector, virtualSwitch, 1);
}

void CDevice_QVK_737NG_MCOMM::ProcessSwitch(int connector, int switchNumber, int state) {
  DeviceCall guard(this);
  ProcessSwitchLocked(connector, switchNumber, state);
}

void CDevice_QVK_737NG_MCOMM::ProcessSwitchLocked(int connector, int switchNumber, int state) {
  const char* tag = "CDevice_QVK_737NG_MCOMM::ProcessSwitch";
  Log(LogLevel::kProgress, tag, "Processing switch");
  // Only presses act; a release of any switch, selectors included, returns here.
  if (state != 1) return;  // releases do nothing

  // A connector this device does not serve reads as an empty entry (selection 0);
  // it is not added to the boards.
  BoardEntry unserved;
  auto found = boards.find(connector);
  // The fallback has selection 0, which has no table below, so an unserved connector returns right
  // after the log.
  BoardEntry& entry = found != boards.end() ? found->second : unserved;

  Log(LogLevel::kProgress, tag, "ProcessInput (%d) - Processing switch %.02d (%s)\n", entry.settingKey, switchNumber,
      "Down");
  // A selection outside 3..8 has no table; AddBoard keeps stored selections inside that range.
  if (eventTables.find(entry.selection) == eventTables.end()) {
    Log(LogLevel::kProgress, tag, "No events for this device to send.\n");
    return;
  }
  if (SendsEvent(switchNumber)) {
    Send_ClientEvent(entry.selection, switchNumber);
  } else if (SelectsChannel(switchNumber)) {
    SwitchRadioChannel(&entry, switchNumber);
  }
}

// A missing table, a missing switch and an EVENT_NONE entry all end at the same early return.
void CDevice_QVK_737NG_MCOMM::Send_ClientEvent(int channel, int switchNumber) {
  const char* tag = "CDevice_QVK_737NG_MCOMM::Send_ClientEvent";
  int eventId = EVENT_NONE;
  if (auto table = eventTables.find(channel); table != eventTables.end()) {
    if (auto event = table->second.find(switchNumber); event != table->second.end()) eventId = event->second;
  }
  if (eventId == EVENT_NONE) {
    Log(LogLevel::kProgress, tag, "eventID is none, not sending event\n");
    return;
  }
  // On a simulator with 8.33 kHz channels, StepChannel handles fraction presses and no fraction
  // event is sent.
  if (StepChannel(channel, switchNumber)) return;
  // The lambda captures the tag pointer by value; it points at a string literal, which outlives
  // any call.
  CallSimulator([this, tag, eventId] {
    const HRESULT result = simulator->TransmitClientEvent(static_cast<DWORD>(eventId), 0);
    // Any nonzero HRESULT is logged, not only failure codes.
    if (result != 0) {
      Log(LogLevel::kSimulatorError, tag, "Error (0x%.08X) transmitting client event %d\n",
          static_cast<unsigned>(result), eventId);
    }
  });
}

void CDevice_QVK_737NG_MCOMM::EnableChannelTuningIfOffered() {
  CSimConnectDevice::EnableChannelTuningIfOffered(channelTuning, kChannelTuningIds,
                                                  "CDevice_QVK_737NG_MCOMM::EnableChannelTuningIfOffered");
}

bool CDevice_QVK_737NG_MCOMM::StepChannel(int channel, int switchNumber) {
  if (switchNumber != 100 && switchNumber != 101) return false;
  // Channel 3 is radio 1 and any other channel radio 2; 101 steps up and 100 steps down. Channels
  // 5 to 8 never get here, because their EVENT_NONE entries return earlier.
  return CSimConnectDevice::StepChannel(channelTuning, channel == kChannelCom1 ? 1 : 2, switchNumber == 101 ? 1 : -1,
                                        "CDevice_QVK_737NG_MCOMM::Send_ClientEvent");
}

// Turns off the old indicator, stores and saves the new selection, turns on the new indicator, and
// repaints both windows from that channel's stored frequencies. AddBoard and ApplyAvionicsState
// call it with the channel already selected, and then only the enable and repaint steps run.
void CDevice_QVK_737NG_MCOMM::SwitchRadioChannel(BoardEntry* entry, int channel) {
  const char* tag = "CDevice_QVK_737NG_MCOMM::SwitchRadioChannel";
  Log(LogLevel::kProgress, tag, "Switching radio channels to %d\n", channel);
  if (!entry) {
    Log(LogLevel::kSevere, tag, "Missing device data pointer, can't continue\n");
    return;
  }

  if (entry->selection != channel) {
    if (!entry->board) {
      Log(LogLevel::kProgress, tag, "No pointer to the controller for indicator disable\n");
    } else {
      Log(LogLevel::kProgress, tag, "Turning off indicator\n");
      // A selection of -1 is skipped, and LEDs are touched only while the avionics are on.
      if (entry->selection != -1 && avionicsOn) {
        entry->board.SetLED(IndicatorLedForChannel(entry->selection), false, kAfterLed);
      }
    }
    // Stored whatever the avionics state, so the choice survives a restart.
    entry->selection = channel;
    WriteBoardSetting(entry->settingKey, channel);
  }

  if (!entry->board) {
    Log(LogLevel::kProgress, tag, "No pointer to the controller for indicator enable\n");
  } else {
    Log(LogLevel::kProgress, tag, "Turning on indicator\n");
    if (channel != -1 && avionicsOn) {
      // entry->selection equals channel by now, so the stored selection picks the LED.
      entry->board.SetLED(IndicatorLedForChannel(entry->selection), true, kAfterLed);
    }
  }

  Log(LogLevel::kProgress, tag, "Update displays to new value\n");
  // For channels 5 to 8, operator[] creates a default RadioFrequencies entry. The windows are
  // written whatever the avionics state.
  const RadioFrequencies& shown = frequencies[entry->selection];
  // Active first, then a 4 ms pause before the standby window.
  WriteFrequencyToBoard(entry->board, kActivePosition, shown.activeKHz, kBetweenWindowsPause);
  WriteFrequencyToBoard(entry->board, kStandbyPosition, shown.standbyKHz, 0);
}

int CDevice_QVK_737NG_MCOMM::AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) {
  DeviceCall guard(this);
  const int connector = AddBoardLocked(std::move(board), states);
  auto found = boards.find(connector);
  // A connector that was not added leaves nothing to set up.
  if (found == boards.end()) return connector;
  BoardEntry& entry = found->second;
  // Not written back: the file changes only when a selector is pressed.
  entry.selection = ReadBoardSetting(entry.settingKey, kChannelCom1);
  if (entry.selection < kFirstChannel || entry.selection > kLastChannel) {
    // A hand edit or a damaged file: a channel the panel has no selector for
    // would leave every switch without a table, the selectors included.
    Log(LogLevel::kNoteworthy, "CDevice_QVK_737NG_MCOMM::AddBoard",
        "Stored channel %d of connector %d is not one of 3 to 8, starting on COM1\n", entry.selection, connector);
    entry.selection = kChannelCom1;
  }
  // Selection already equals the channel, so no setting is written; this only lights the indicator
  // and fills both windows.
  SwitchRadioChannel(&entry, entry.selection);
  return connector;
}

void CDevice_QVK_737NG_MCOMM::ApplyAvionicsState(BoardEntry& entry) {
  if (!entry.board) return;
  if (avionicsOn) {
    const RadioFrequencies shown = frequencies[entry.selection];
    // WriteFrequency reaches every board on this channel, not only this entry's.
    // SwitchRadioChannel then writes this board's windows again and lights its indicator.
    WriteFrequency(entry.selection, kActivePosition, shown.activeKHz, kBetweenWindowsPause);
    WriteFrequency(entry.selection, kStandbyPosition, shown.standbyKHz, 0);
    SwitchRadioChannel(&entry, entry.selection);
    ApplyPanelLight(entry);
  } else {
    // With the avionics off the board is cleared and nothing else is sent.
    entry.board.Clear();
  }
}

void CDevice_QVK_737NG_MCOMM::ApplyPanelLight(BoardEntry& entry) {
  if (!entry.board) return;
  // With the avionics off the loop does nothing. Each LED gets the kAfterLed room, so the eight
  // LEDs cost eight pauses.
  for (int led = kFirstPanelLightLed; led <= kLastPanelLightLed; ++led) {
    if (!avionicsOn) continue;
    entry.board.SetLED(led, panelLightOn, kAfterLed);
  }
}

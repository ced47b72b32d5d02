// The single radio's data, events and inputs. Its assignment menus, identify
// pattern and reset are in Device_QVK_737NG_SINGLE_Config.cpp.
#include "devices/Device_QVK_737NG_SINGLE.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"

namespace {

// These tags are shared by several methods; StepChannel and the transmit lambda also use the
// switch tag.
constexpr const char kDispatchTag[] = "CDevice_QVK_737NG_SINGLE::SimConnectModuleDispatchProc";
constexpr const char kSwitchTag[] = "CDevice_QVK_737NG_SINGLE::ProcessSwitch";
constexpr const char kAdfTag[] = "CDevice_QVK_737NG_SINGLE::ProcessADF";
// Holds each ADF role's own standby, keyed by the role number as text; SaveLastStandby writes it
// and LoadAdfStandby reads it.
constexpr const char kLastStandbySection[] = "LastStandby";

// Milliseconds left after the active window before the standby window is written.
constexpr int kBetweenWindowsPause = 4;
// Room the controller gets before a board is cleared as the avionics go off.
constexpr CommandPacing kBeforeClear{std::chrono::milliseconds(2), std::chrono::milliseconds(0)};
// The backlight is one LED, set from panelLightOn only while the avionics are on.
constexpr int kBacklightLed = 1;

// Data requested on change only, with a datum id before each value.
constexpr DWORD kRequestFlags = SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED;

// ADF knob steps in kHz.
constexpr float kAdfFractionStep = 0.1f;
// Example: from 350.0, one whole step up gives 360.0 and one fraction step up gives 350.1.
constexpr float kAdfWholeStep = 10.0f;

// The nearest tenth of a kHz: float steps of 0.1 drift, the ADF does not.
float NearestTenth(double kHz) { return static_cast<float>(std::round(kHz * 10.0) / 10.0); }

using D = CDevice_QVK_737NG_SINGLE;

// One row of the data-definition tables in RegisterSimConnectData.
struct Datum {
  DWORD id;
  const char* variable;
  const char* description;  // nullptr: not recorded
};

// One row of the event-mapping tables in RegisterSimConnectData.
struct Mapping {
  DWORD id;
  const char* simEvent;
  const char* description;  // nullptr: not recorded
};

// A frequency datum: the role and window it feeds.
struct DatumTarget {
  int role;
  // false means the standby window.
  bool active;
};

// For the twelve frequency datums (four each for COM, NAV and ADF) it fills target and returns
// true. Any other id leaves target untouched and returns false.
bool TargetOf(DWORD datumId, DatumTarget& target) {
  switch (datumId) {
    case D::DATA_RADIO_COM_A_1_FREQ:
      target = {RADIO_COM1, true};
      return true;
    case D::DATA_RADIO_COM_S_1_FREQ:
      target = {RADIO_COM1, false};
      return true;
    case D::DATA_RADIO_COM_A_2_FREQ:
      target = {RADIO_COM2, true};
      return true;
    case D::DATA_RADIO_COM_S_2_FREQ:
      target = {RADIO_COM2, false};
      return true;
    case D::DATA_RADIO_NAV_A_1_FREQ:
      target = {RADIO_NAV1, true};
      return true;
    case D::DATA_RADIO_NAV_S_1_FREQ:
      target = {RADIO_NAV1, false};
      return true;
    case D::DATA_RADIO_NAV_A_2_FREQ:
      target = {RADIO_NAV2, true};
      return true;
    case D::DATA_RADIO_NAV_S_2_FREQ:
      target = {RADIO_NAV2, false};
      return true;
    case D::DATA_RADIO_ADF_A_1_FREQ:
      target = {RADIO_ADF1, true};
      return true;
    case D::DATA_RADIO_ADF_S_1_FREQ:
      target = {RADIO_ADF1, false};
      return true;
    case D::DATA_RADIO_ADF_A_2_FREQ:
      target = {RADIO_ADF2, true};
      return true;
    case D::DATA_RADIO_ADF_S_2_FREQ:
      target = {RADIO_ADF2, false};
      return true;
    default:
      return false;
  }
}

}  // namespace

// One class serves all five board ids. Only with a simulator are the tables filled, the data
// registered and the 8.33 kHz check run, the check under the lock that the guard holds to the end
// of the constructor.
CDevice_QVK_737NG_SINGLE::CDevice_QVK_737NG_SINGLE(const DeviceCreateParams* params)
    : CSimConnectDevice(std::vector<int>{0x5001, 0x5004, 0x5005, 0x5006, 0x5007}, params),
      channelTuning(kChannelTuningIds) {
  radioType = RADIO_SINGLE_DEVICE;
  if (simulator) {
    InitEventTables();
    RegisterSimConnectData();
    DeviceCall guard(this);
    EnableChannelTuningIfOffered();
  }
}

CDevice_QVK_737NG_SINGLE::~CDevice_QVK_737NG_SINGLE() {
  // First of all: the thread must not outlive the device's board or log.
  StopIdentify();
  if (!simulator) return;
  // Results ignored on purpose: the device goes away whatever they are, and
  // where they fail the link is closing, and the simulator drops a closed
  // client's menu items, requests and definitions itself.
  if (menuEventId != 0) (void)simulator->MenuDeleteSubItem(menuEventId, EVENT_MENU_RESET_ITEM);
  bool tuningRegistered = false;
  {
    // Only the read of the guarded channelTuning is under the lock; the simulator calls follow
    // without it.
    DeviceCall guard(this);
    tuningRegistered = channelTuning.Enabled();
  }
  if (tuningRegistered) ComFractionTuning::Withdraw(*simulator, kChannelTuningIds);
  (void)simulator->RequestDataOnSimObject(REQUEST_RADIO, DEFINITION_RADIO, SIMCONNECT_PERIOD_NEVER, kRequestFlags);
  (void)simulator->ClearDataDefinition(DEFINITION_RADIO);
}

// Each role maps input codes to client events. ADF roles list only the transfer and ident codes;
// their knob codes have no entry, because ProcessADF handles them. A role without a table here has
// all its switches ignored in ProcessSwitchLocked.
void CDevice_QVK_737NG_SINGLE::InitEventTables() {
  eventTables[RADIO_COM1] = {{kInputTransfer, EVENT_KEY_COM_1_SWAP},
                             {kInputFractionDown, EVENT_KEY_COM_1_FRACT_DEC},
                             {kInputFractionUp, EVENT_KEY_COM_1_FRACT_INC},
                             {kInputWholeDown, EVENT_KEY_COM_1_WHOLE_DEC},
                             {kInputWholeUp, EVENT_KEY_COM_1_WHOLE_INC}};
  eventTables[RADIO_COM2] = {{kInputTransfer, EVENT_KEY_COM_2_SWAP},
                             {kInputFractionDown, EVENT_KEY_COM_2_FRACT_DEC},
                             {kInputFractionUp, EVENT_KEY_COM_2_FRACT_INC},
                             {kInputWholeDown, EVENT_KEY_COM_2_WHOLE_DEC},
                             {kInputWholeUp, EVENT_KEY_COM_2_WHOLE_INC}};
  eventTables[RADIO_NAV1] = {{kInputTransfer, EVENT_KEY_NAV_1_SWAP},
                             {kInputFractionDown, EVENT_KEY_NAV_1_FRACT_DEC},
                             {kInputFractionUp, EVENT_KEY_NAV_1_FRACT_INC},
                             {kInputWholeDown, EVENT_KEY_NAV_1_WHOLE_DEC},
                             {kInputWholeUp, EVENT_KEY_NAV_1_WHOLE_INC}};
  eventTables[RADIO_NAV2] = {{kInputTransfer, EVENT_KEY_NAV_2_SWAP},
                             {kInputFractionDown, EVENT_KEY_NAV_2_FRACT_DEC},
                             {kInputFractionUp, EVENT_KEY_NAV_2_FRACT_INC},
                             {kInputWholeDown, EVENT_KEY_NAV_2_WHOLE_DEC},
                             {kInputWholeUp, EVENT_KEY_NAV_2_WHOLE_INC}};
  // The knob of an ADF tunes the device's own standby (ProcessADF).
  eventTables[RADIO_ADF1] = {{kInputTransfer, EVENT_KEY_ADF_1_COMPLETE_SET},
                             {kInputIdentOff, EVENT_KEY_ADF_1_IDENT_DISABLE},
                             {kInputIdentOn, EVENT_KEY_ADF_1_IDENT_ENABLE}};
  eventTables[RADIO_ADF2] = {{kInputTransfer, EVENT_KEY_ADF_2_COMPLETE_SET},
                             {kInputIdentOff, EVENT_KEY_ADF_2_IDENT_DISABLE},
                             {kInputIdentOn, EVENT_KEY_ADF_2_IDENT_ENABLE}};
}

// Adds the reset menu item only when a menu id was given. It then adds the twelve frequency datums
// to one definition, makes one change-only, tagged request every visual frame, and maps the client
// events, with every result checked through one batch.
void CDevice_QVK_737NG_SINGLE::RegisterSimConnectData() {
  const char* tag = "CDevice_QVK_737NG_SINGLE::RegisterSimConnectData";
  Log(LogLevel::kProgress, tag, "Adding menu items\n");
  SimulatorBatch batch;
  if (menuEventId != 0) {
    batch.Check(simulator->MenuAddSubItem(menuEventId, "Reset SINGLE Radio Assignments", EVENT_MENU_RESET_ITEM, 0),
                "the reset menu item");
  }

  // Only rows with a description add a send record, so among the data only the COM datums are
  // recorded.
  auto addData = [&](const Datum* first, const Datum* last) {
    for (const Datum* datum = first; datum != last; ++datum) {
      batch.Check(simulator->AddToDataDefinition(DEFINITION_RADIO, datum->variable, "Khz", SIMCONNECT_DATATYPE_FLOAT32,
                                                 datum->id),
                  datum->variable);
      if (datum->description) sendIdTracker.AddSendRecord(datum->description);
    }
  };
  static constexpr Datum kCom[] = {
      {DATA_RADIO_COM_A_1_FREQ, "COM ACTIVE FREQUENCY:1", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_A_1_FREQ"},
      {DATA_RADIO_COM_S_1_FREQ, "COM STANDBY FREQUENCY:1", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_S_1_FREQ"},
      {DATA_RADIO_COM_A_2_FREQ, "COM ACTIVE FREQUENCY:2", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_A_2_FREQ"},
      {DATA_RADIO_COM_S_2_FREQ, "COM STANDBY FREQUENCY:2", "SimConnect_AddToDataDefinition - DATA_RADIO_COM_S_2_FREQ"},
  };
  static constexpr Datum kNav[] = {
      {DATA_RADIO_NAV_A_1_FREQ, "NAV ACTIVE FREQUENCY:1", nullptr},
      {DATA_RADIO_NAV_S_1_FREQ, "NAV STANDBY FREQUENCY:1", nullptr},
      {DATA_RADIO_NAV_A_2_FREQ, "NAV ACTIVE FREQUENCY:2", nullptr},
      {DATA_RADIO_NAV_S_2_FREQ, "NAV STANDBY FREQUENCY:2", nullptr},
  };
  // ADF2 as ADF1, so that a board assigned ADF2 shows its radio.
  static constexpr Datum kAdfData[] = {
      {DATA_RADIO_ADF_A_1_FREQ, "ADF ACTIVE FREQUENCY:1", nullptr},
      {DATA_RADIO_ADF_S_1_FREQ, "ADF STANDBY FREQUENCY:1", nullptr},
      {DATA_RADIO_ADF_A_2_FREQ, "ADF ACTIVE FREQUENCY:2", nullptr},
      {DATA_RADIO_ADF_S_2_FREQ, "ADF STANDBY FREQUENCY:2", nullptr},
  };
  Log(LogLevel::kProgress, tag, "Adding COM data\n");
  addData(std::begin(kCom), std::end(kCom));
  Log(LogLevel::kProgress, tag, "Adding NAV data\n");
  addData(std::begin(kNav), std::end(kNav));
  Log(LogLevel::kProgress, tag, "Adding ADF data\n");
  addData(std::begin(kAdfData), std::end(kAdfData));

  Log(LogLevel::kProgress, tag, "Requesting data on sim object\n");
  // The request comes after all twelve datums, so it covers the whole definition.
  const HRESULT requested = batch.Check(
      simulator->RequestDataOnSimObject(REQUEST_RADIO, DEFINITION_RADIO, SIMCONNECT_PERIOD_VISUAL_FRAME, kRequestFlags),
      "the radio data request");
  Log(LogLevel::kProgress, tag, "Returned: %.08X\n", static_cast<unsigned>(requested));

  // Among the mappings, only the COM1 and ADF rows carry descriptions and so add records.
  auto map = [&](const Mapping* first, const Mapping* last) {
    for (const Mapping* mapping = first; mapping != last; ++mapping) {
      batch.Check(simulator->MapClientEventToSimEvent(mapping->id, mapping->simEvent), mapping->simEvent);
      if (mapping->description) sendIdTracker.AddSendRecord(mapping->description);
    }
  };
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
  static constexpr Mapping kNav1[] = {
      {EVENT_KEY_NAV_1_FRACT_DEC, "NAV1_RADIO_FRACT_DEC", nullptr},
      {EVENT_KEY_NAV_1_FRACT_INC, "NAV1_RADIO_FRACT_INC", nullptr},
      {EVENT_KEY_NAV_1_WHOLE_DEC, "NAV1_RADIO_WHOLE_DEC", nullptr},
      {EVENT_KEY_NAV_1_WHOLE_INC, "NAV1_RADIO_WHOLE_INC", nullptr},
      {EVENT_KEY_NAV_1_SWAP, "NAV1_RADIO_SWAP", nullptr},
  };
  static constexpr Mapping kNav2[] = {
      {EVENT_KEY_NAV_2_FRACT_DEC, "NAV2_RADIO_FRACT_DEC", nullptr},
      {EVENT_KEY_NAV_2_FRACT_INC, "NAV2_RADIO_FRACT_INC", nullptr},
      {EVENT_KEY_NAV_2_WHOLE_DEC, "NAV2_RADIO_WHOLE_DEC", nullptr},
      {EVENT_KEY_NAV_2_WHOLE_INC, "NAV2_RADIO_WHOLE_INC", nullptr},
      {EVENT_KEY_NAV_2_SWAP, "NAV2_RADIO_SWAP", nullptr},
  };
  static constexpr Mapping kAdf[] = {
      {EVENT_KEY_ADF_1_COMPLETE_SET, "ADF_COMPLETE_SET",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_ADF_1_COMPLETE_SET"},
      {EVENT_KEY_ADF_2_COMPLETE_SET, "ADF2_COMPLETE_SET",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_ADF_2_COMPLETE_SET"},
      {EVENT_KEY_ADF_1_IDENT_DISABLE, "RADIO_ADF_IDENT_DISABLE",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_ADF_1_IDENT_DISABLE"},
      {EVENT_KEY_ADF_1_IDENT_ENABLE, "RADIO_ADF_IDENT_ENABLE",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_ADF_1_IDENT_ENABLE"},
      // The ADF2 ident switch works the second ADF's ident as ADF1's does the first.
      {EVENT_KEY_ADF_2_IDENT_DISABLE, "RADIO_ADF2_IDENT_DISABLE",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_ADF_2_IDENT_DISABLE"},
      {EVENT_KEY_ADF_2_IDENT_ENABLE, "RADIO_ADF2_IDENT_ENABLE",
       "SimConnect_MapClientEventToSimEvent - EVENT_KEY_ADF_2_IDENT_ENABLE"},
  };
  Log(LogLevel::kProgress, tag, "Mapping client events\n");
  Log(LogLevel::kProgress, tag, "   COM1 Radio\n");
  map(std::begin(kCom1), std::end(kCom1));
  Log(LogLevel::kProgress, tag, "   COM2 Radio\n");
  map(std::begin(kCom2), std::end(kCom2));
  Log(LogLevel::kProgress, tag, "   NAV1 Radio\n");
  map(std::begin(kNav1), std::end(kNav1));
  Log(LogLevel::kProgress, tag, "   NAV2 Radio\n");
  map(std::begin(kNav2), std::end(kNav2));
  Log(LogLevel::kProgress, tag, "   ADF Radio\n");
  map(std::begin(kAdf), std::end(kAdf));
  // One report at the end covers every failed call, menu, data and events alike.
  LogFailedBatch(tag, "registering the radio menu, data and events", batch);
}

// --- simulator messages ----------------------------------------------------

void CDevice_QVK_737NG_SINGLE::SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) {
  // Too short to hold the common header: dropped before the lock is taken.
  if (!pData || cbData < sizeof(SIMCONNECT_RECV)) return;
  DeviceCall guard(this);

  switch (pData->dwID) {
    case SIMCONNECT_RECV_ID_EXCEPTION:
      LogSimConnectException(pData, cbData, kDispatchTag);
      return;
    case SIMCONNECT_RECV_ID_OPEN: {
      // The version fields are read, so the full SIMCONNECT_RECV_OPEN size is required before
      // anything runs, the tuning check included.
      if (cbData < sizeof(SIMCONNECT_RECV_OPEN)) return;
      EnableChannelTuningIfOffered();
      const auto* open = reinterpret_cast<const SIMCONNECT_RECV_OPEN*>(pData);
      Log(LogLevel::kProgress, kDispatchTag, "SimConnect Version: %d.%d.%d.%d\n",
          static_cast<int>(open->dwSimConnectVersionMajor), static_cast<int>(open->dwSimConnectVersionMinor),
          static_cast<int>(open->dwSimConnectBuildMajor), static_cast<int>(open->dwSimConnectBuildMinor));
      Log(LogLevel::kProgress, kDispatchTag, "Simulator Version: %d.%d.%d.%d\n",
          static_cast<int>(open->dwApplicationVersionMajor), static_cast<int>(open->dwApplicationVersionMinor),
          static_cast<int>(open->dwApplicationBuildMajor), static_cast<int>(open->dwApplicationBuildMinor));
      return;
    }
    case SIMCONNECT_RECV_ID_EVENT: {
      // HandleEvent reads uEventID and dwData, so the full event structure must be present.
      if (cbData < sizeof(SIMCONNECT_RECV_EVENT)) return;
      HandleEvent(*reinterpret_cast<const SIMCONNECT_RECV_EVENT*>(pData));
      return;
    }
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA: {
      // dwRequestID lies before dwData; the readers get cbData to bound the tagged items.
      if (cbData < offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData)) return;
      const auto* data = reinterpret_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData);
      if (data->dwRequestID == REQUEST_RADIO) ReadTaggedFrequencies(pData, cbData);
      if (data->dwRequestID == REQUEST_COM_SPACING) TakeSpacingModes(channelTuning, pData, cbData, kDispatchTag);
      return;
    }
    // System-state replies are taken silently; only ids without a case are logged.
    case SIMCONNECT_RECV_ID_SYSTEM_STATE:
      return;
    default:
      Log(LogLevel::kProgress, kDispatchTag, "UNKNOWN DATA RECEIVED(%d): pData=%p cbData=%d\n",
          static_cast<int>(pData->dwID), static_cast<void*>(pData), static_cast<int>(cbData));
      return;
  }
}

// The four assignment menus go to ConfigureDevice with the event id and its dwData. The reset
// menu's answer goes to ResetDevices, and the reset item itself only opens that menu.
void CDevice_QVK_737NG_SINGLE::HandleEvent(const SIMCONNECT_RECV_EVENT& event) {
  switch (event.uEventID) {
    case EVENT_MENU_GENERIC:
    case EVENT_MENU_NAV:
    case EVENT_MENU_COMM:
    case EVENT_MENU_ADF:
      ConfigureDevice(event.uEventID, event.dwData);
      return;
    case EVENT_MENU_RESET:
      ResetDevices(event.dwData);
      return;
    case EVENT_MENU_RESET_ITEM:
      Log(LogLevel::kProgress, kDispatchTag, "Manual reset requested...");
      ShowResetMenu();
      return;
    default:
      Log(LogLevel::kProgress, kDispatchTag, "Received unknown event: %d\n", static_cast<int>(event.uEventID));
      return;
  }
}

// Frequencies are stored per role, so every board of a role shows the same values. A reported ADF
// standby is not stored: it makes LoadAdfStandby reload the device's own standby, and that value
// is what gets written.
void CDevice_QVK_737NG_SINGLE::ReadTaggedFrequencies(const SIMCONNECT_RECV* pData, DWORD cbData) {
  // Every item is applied first and each changed window written once after,
  // so a message costs at most one write per window however many items it has.
  std::vector<std::pair<int, int>> changed;  // (role, first digit), first change first
  for (const TaggedDatum& item : ReadTaggedData(pData, cbData)) {
    DatumTarget target{};
    if (!TargetOf(item.datumId, target)) {
      Log(LogLevel::kProgress, kDispatchTag, "Unknown datum ID: %d\n", static_cast<int>(item.datumId));
      continue;
    }
    const float value = item.AsFloat();
    // NaN or infinite values are skipped before anything is stored or any window is queued.
    if (!std::isfinite(value)) {
      Log(LogLevel::kNoteworthy, kDispatchTag, "Frequency of datum %d is not a number, ignored\n",
          static_cast<int>(item.datumId));
      continue;
    }
    RadioFrequencies& radio = frequencies[target.role];
    if (target.active) {
      radio.activeKHz = value;
    } else if (IsAdfRole(target.role)) {
      // The simulator's ADF standby only says it is time to load our own.
      LoadAdfStandby(target.role);
    } else {
      radio.standbyKHz = value;
      if (target.role == RADIO_COM1 || target.role == RADIO_COM2) {
        // COM standbys also go to channelTuning as radio 1 or 2; NAV standbys are only stored.
        channelTuning.StandbyReported(target.role == RADIO_COM1 ? 1 : 2, value);
      }
    }
    // The key is (role, first digit). For example, COM1 active twice plus COM1 standby gives two
    // entries and two writes, each with the last value stored.
    const std::pair<int, int> window{target.role, target.active ? kActiveDigit : kStandbyDigit};
    if (std::find(changed.begin(), changed.end(), window) == changed.end()) changed.push_back(window);
  }
  for (const auto& [role, digit] : changed) {
    const RadioFrequencies& shown = frequencies[role];
    // WriteFrequency skips a value of exactly 0, so such a window keeps its text.
    WriteFrequency(role, digit, digit == kActiveDigit ? shown.activeKHz : shown.standbyKHz, 0);
  }
}

// Clears tempKHz and takes the standby from this role's LastStandby entry, with the current active
// as the default. A stored value that is not finite or lies outside the ADF band also falls back
// to the active. The result is rounded to a tenth.
void CDevice_QVK_737NG_SINGLE::LoadAdfStandby(int role) {
  RadioFrequencies& radio = frequencies[role];
  radio.tempKHz = 0.0f;
  float stored = ReadLastStandby(std::to_string(role), iniFilePath, radio.activeKHz);
  // A value edited by hand outside the band would be sent as a garbled BCD word.
  if (!std::isfinite(stored) || stored < kAdfLowestKHz || stored > kAdfHighestKHz) stored = radio.activeKHz;
  radio.standbyKHz = NearestTenth(stored);
}

// --- displays --------------------------------------------------------------

std::string CDevice_QVK_737NG_SINGLE::FrequencyText(int role, float kHz) {
  char text[16];
  // ADF values get one decimal and are zero-padded on the left to six characters: 350.5 gives
  // "0350.5" and 1750 gives "1750.0".
  if (IsAdfRole(role)) {
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kHz));
    std::string padded = text;
    while (padded.size() < 6) padded.insert(padded.begin(), '0');
    return padded;
  }
  // An 8.33 kHz channel name off the 25 kHz grid (118.005, 118.010, 118.015,
  // 118.030, ...) shows without the leading 1 that every channel from 118 to
  // 136.990 MHz has, so that five digits tell 118.005 from 118.000: "18.005".
  // A value 20 kHz past the grid is no channel name but a 25 kHz frequency cut
  // to two decimals (118.02 for 118.025, as BCD radios keep it): it stays as
  // it was, like every value on the grid, so the FSX family sees no change.
  const bool com = role == RADIO_COM1 || role == RADIO_COM2;
  // Worked: 118005 kHz rounds to channel 118005, and 118005 % 25 is 5, so the text is "18" + "." +
  // "0" "0" "5" = "18.005". For 118025 the remainder is 0, and for 118020 it is 20; both fall
  // through to "%.3f" and show "118.025" and "118.020".
  if (com && kHz >= 118000.0f && kHz < 137000.0f) {
    const int channel = static_cast<int>(std::lround(kHz));
    const int offGrid = channel % 25;
    if (offGrid == 5 || offGrid == 10 || offGrid == 15) {
      return std::to_string(channel / 1000 - 100) + "." + std::to_string(channel % 1000 / 100) +
             std::to_string(channel % 100 / 10) + std::to_string(channel % 10);
    }
  }
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(kHz) / 1000.0);
  return text;
}

void CDevice_QVK_737NG_SINGLE::WriteFrequencyToBoard(int role, const BoardWriter* board, int firstDigit, float kHz,
                                                     int pauseMs) {
  if (kHz == 0.0f) return;  // never known: the window keeps what it shows
  // ADF text is right-aligned in the window; COM and NAV text is left-aligned.
  const int justification = IsAdfRole(role) ? AlignRight : AlignLeft;
  WriteDisplay(board, firstDigit, FrequencyText(role, kHz), kWindowDigits, justification, ' ',
               std::chrono::milliseconds(std::max(pauseMs, 0)));
}

// Boards are matched by their assigned role (radioType), not by a selection. The gap is requested
// once, after the last board written, and not at all when no board has the role.
void CDevice_QVK_737NG_SINGLE::WriteFrequency(int role, int firstDigit, float kHz, int pauseMs) {
  if (kHz == 0.0f) return;
  const BoardWriter* written = nullptr;
  for (auto& [connector, entry] : boards) {
    if (entry.radioType != role || !entry.board) continue;
    WriteFrequencyToBoard(role, &entry.board, firstDigit, kHz, 0);
    written = &entry.board;
  }
  if (written && pauseMs > 0) written->Gap(std::chrono::milliseconds(pauseMs));
}

// Queues a connector for configuration at most once and stops an identify pattern tied to this
// connector. For a board with a valid role it fills both windows, and an ADF board is also asked
// to resend its switch states.
int CDevice_QVK_737NG_SINGLE::AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) {
  DeviceCall guard(this);
  const int connector = AddBoardLocked(std::move(board), states);
  auto found = boards.find(connector);
  if (found == boards.end()) return connector;
  BoardEntry& entry = found->second;

  // A board announced again is asked for once, not once per announcement.
  bool listed = false;
  // Keeps the first queued copy of this connector and removes later ones. For connector 2, the
  // queue 2, 5, 2 becomes 2, 5.
  unconfiguredConnectors.remove_if([&](int queued) {
    if (queued != connector) return false;
    const bool again = listed;
    listed = true;
    return again;
  });
  // The pattern ran on the board this one replaced; the menu shown again
  // starts it on the new one.
  if (connector == identifyConnector) StopIdentify();

  // An unconfigured board waits for its role to be chosen; no windows are written.
  if (entry.radioType == RADIO_NOT_CONFIGURED) return connector;
  if (!IsRole(entry.radioType)) {
    // A stored value that is no role (a hand-edited file) asks the user again.
    Log(LogLevel::kNoteworthy, "CDevice_QVK_737NG_SINGLE::AddBoard",
        "Stored radio type %d is not a role, asking again\n", entry.radioType);
    entry.radioType = RADIO_NOT_CONFIGURED;
    // Queued only after the reset, so the user is asked for a role again.
    unconfiguredConnectors.push_back(connector);
    return connector;
  }

  const RadioFrequencies& shown = frequencies[entry.radioType];
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_SINGLE::AddBoard", "Configured radio.  Setting displays to %.3f / %.3f\n",
      static_cast<double>(shown.activeKHz), static_cast<double>(shown.standbyKHz));
  WriteFrequencyToBoard(entry.radioType, &entry.board, kActiveDigit, shown.activeKHz, kBetweenWindowsPause);
  WriteFrequencyToBoard(entry.radioType, &entry.board, kStandbyDigit, shown.standbyKHz, 0);
  if (IsAdfRole(entry.radioType) && entry.board) {
    Log(LogLevel::kProgress, "CDevice_QVK_737NG_SINGLE::AddBoard", "Requesting switch state\n");
    entry.board.Resend();
  }
  return connector;
}

void CDevice_QVK_737NG_SINGLE::ApplyAvionicsState(BoardEntry& entry) {
  if (!entry.board) return;
  if (!avionicsOn) {
    // The pacing gives the controller room before the clear, and nothing else is sent to the
    // board.
    entry.board.Clear(kBeforeClear);
    return;
  }
  // This board only: every board of the role gets its own call.
  const RadioFrequencies& shown = frequencies[entry.radioType];
  WriteFrequencyToBoard(entry.radioType, &entry.board, kActiveDigit, shown.activeKHz, kBetweenWindowsPause);
  WriteFrequencyToBoard(entry.radioType, &entry.board, kStandbyDigit, shown.standbyKHz, 0);
  // The backlight is set last, after both windows.
  entry.board.SetLED(kBacklightLed, panelLightOn);
}

void CDevice_QVK_737NG_SINGLE::ApplyPanelLight(BoardEntry& entry) {
  if (entry.board && avionicsOn) entry.board.SetLED(kBacklightLed, panelLightOn);
}

// --- inputs ----------------------------------------------------------------

void CDevice_QVK_737NG_SINGLE::ProcessEncoder(int connector, int encoder, int direction) {
  DeviceCall guard(this);
  // Encoder 1 gives 100 or 101 and encoder 2 gives 110 or 111, with 'W' adding one; the step
  // counts as a press.
  const int code = 10 * encoder + 90 + (direction == 'W' ? 1 : 0);
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_SINGLE::ProcessEncoder", "Converted Encoder %d / %c into %d\n", encoder,
      direction, code);
  ProcessSwitchLocked(connector, code, 1);
}

void CDevice_QVK_737NG_SINGLE::ProcessSwitch(int connector, int switchNumber, int state) {
  DeviceCall guard(this);
  ProcessSwitchLocked(connector, switchNumber, state);
}

void CDevice_QVK_737NG_SINGLE::ProcessSwitchLocked(int connector, int switchNumber, int state) {
  auto found = boards.find(connector);
  if (found == boards.end()) return;  // not one of this device's boards
  BoardEntry& entry = found->second;

  Log(LogLevel::kProgress, kSwitchTag, "ProcessInput (%d) - Processing switch %.02d (%s)\n", entry.settingKey,
      switchNumber, state == 1 ? "Down" : "Up");
  // While this board is the one being configured and has no role, its switches may pick a role.
  // When ChooseRoleOnPanel takes the press, nothing else happens.
  if (entry.radioType == RADIO_NOT_CONFIGURED && connector == configuringConnector &&
      ChooseRoleOnPanel(entry, switchNumber, state)) {
    return;
  }
  auto table = eventTables.find(entry.radioType);
  // InitEventTables fills tables only for the six roles, so an unconfigured board whose press was
  // not taken for a role choice ends here.
  if (table == eventTables.end()) {
    Log(LogLevel::kProgress, kSwitchTag, "No events for this device to send.\n");
    return;
  }
  // The display test follows both press and release, so it lasts while the switch is held; every
  // later input acts on press only.
  if (switchNumber == kInputDisplayTest) {
    if (entry.board) entry.board.DisplayTest(state == 1);
    return;
  }
  if (state != 1) return;
  // ADF roles never reach the event lookup below, because their knobs tune the standby locally.
  if (IsAdfRole(entry.radioType)) {
    ProcessADF(entry, switchNumber);
    return;
  }
  if (StepChannel(entry.radioType, switchNumber)) return;
  auto event = table->second.find(switchNumber);
  if (event == table->second.end()) {
    Log(LogLevel::kProgress, kSwitchTag, "No event to send for switch %d\n", switchNumber);
    return;
  }
  Log(LogLevel::kProgress, kSwitchTag, "About to transmit: %d", static_cast<int>(event->second));
  // The event id is captured by value, and only results that FAILED treats as failures are logged.
  CallSimulator([this, eventId = event->second] {
    const HRESULT result = simulator->TransmitClientEvent(eventId, 0);
    if (FAILED(result)) {
      Log(LogLevel::kSimulatorError, kSwitchTag, "Error %.08X sending event %d to SimConnect.\n",
          static_cast<unsigned>(result), static_cast<int>(eventId));
    }
  });
}

void CDevice_QVK_737NG_SINGLE::EnableChannelTuningIfOffered() {
  CSimConnectDevice::EnableChannelTuningIfOffered(channelTuning, kChannelTuningIds,
                                                  "CDevice_QVK_737NG_SINGLE::EnableChannelTuningIfOffered");
}

// Only COM roles with fraction inputs go to the 8.33 kHz stepping, up as +1 and down as -1;
// everything else falls back to the event table.
bool CDevice_QVK_737NG_SINGLE::StepChannel(int role, int inputCode) {
  if (role != RADIO_COM1 && role != RADIO_COM2) return false;
  if (inputCode != kInputFractionDown && inputCode != kInputFractionUp) return false;
  return CSimConnectDevice::StepChannel(channelTuning, role == RADIO_COM1 ? 1 : 2,
                                        inputCode == kInputFractionUp ? 1 : -1, kSwitchTag);
}

// The transfer sends the standby as a BCD word, moves the old active into the standby window and
// saves it. Ident inputs send their events with data 0, and knob inputs change the standby
// locally.
void CDevice_QVK_737NG_SINGLE::ProcessADF(BoardEntry& entry, int inputCode) {
  const int role = entry.radioType;
  const std::map<int, DWORD>& table = eventTables[role];
  RadioFrequencies& radio = frequencies[role];
  switch (inputCode) {
    case kInputTransfer: {
      Log(LogLevel::kProgress, kAdfTag, "Transfering standby and active displays");
      Log(LogLevel::kProgress, kAdfTag, "Temp:    %f\nActive:  %f\nStandby: %f\n", static_cast<double>(radio.tempKHz),
          static_cast<double>(radio.activeKHz), static_cast<double>(radio.standbyKHz));
      // Encoded from the standby as shown, before anything changes.
      const std::uint32_t data = AdfFrequencyToBcd(radio.standbyKHz);
      radio.tempKHz = radio.activeKHz;
      // at() needs the transfer entry, which InitEventTables gives both ADF roles.
      TransmitClientEvent(table.at(kInputTransfer), data);
      // The active window follows when the simulator reports the new active.
      radio.standbyKHz = radio.tempKHz;
      // A zero step only rounds, wraps into the band and writes the standby window of every board
      // with this role.
      AdjustAdfStandby(entry, 0.0f);
      // Saved to the INI file so LoadAdfStandby can bring it back.
      SaveLastStandby(role, radio.standbyKHz);
      return;
    }
    case kInputIdentOff:
    case kInputIdentOn:
      // Ident inputs find their entries in the ADF table and send data 0.
      TransmitClientEvent(table.at(inputCode), 0);
      return;
    case kInputFractionDown:
      AdjustAdfStandby(entry, -kAdfFractionStep);
      return;
    case kInputFractionUp:
      AdjustAdfStandby(entry, kAdfFractionStep);
      return;
    case kInputWholeDown:
      AdjustAdfStandby(entry, -kAdfWholeStep);
      return;
    case kInputWholeUp:
      AdjustAdfStandby(entry, kAdfWholeStep);
      return;
    // Codes without a case do nothing.
    default:
      return;
  }
}

// Wraps around: a step past the top gives the lowest frequency, and a step below the bottom gives
// the highest, whatever the step's remainder. The new standby is written to every board of the
// role.
void CDevice_QVK_737NG_SINGLE::AdjustAdfStandby(BoardEntry& entry, float deltaKHz) {
  RadioFrequencies& radio = frequencies[entry.radioType];
  float standby = NearestTenth(static_cast<double>(radio.standbyKHz) + static_cast<double>(deltaKHz));
  if (standby > kAdfHighestKHz) standby = kAdfLowestKHz;
  if (standby < kAdfLowestKHz) standby = kAdfHighestKHz;
  radio.standbyKHz = standby;
  WriteFrequency(entry.radioType, kStandbyDigit, standby, 0);
}

std::uint32_t CDevice_QVK_737NG_SINGLE::AdfFrequencyToBcd(float kHz) {
  if (!std::isfinite(kHz) || kHz < 0.0f) return 0;
  // Rounded to the tenth the window shows: 350.29998 is tuned as 350.3.
  const long long tenthsOfKHz = std::llround(static_cast<double>(kHz) * 10.0);
  // % 10000 keeps four digits: 12345.0 kHz becomes 2345.
  const unsigned long whole = static_cast<unsigned long>((tenthsOfKHz / 10) % 10000);
  const unsigned long tenths = static_cast<unsigned long>(tenthsOfKHz % 10);
  char text[48];  // eight digits; room for any unsigned long to keep the compiler sure
  std::snprintf(text, sizeof text, "%.04lu%-.04lu", whole, tenths * 1000);
  return static_cast<std::uint32_t>(HexStringToInt(text));
}

void CDevice_QVK_737NG_SINGLE::SaveLastStandby(int role, float kHz) {
  char text[30];
  // %g keeps up to six significant digits: 350.5 is written as "350.5" and 1750 as "1750".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(kHz));
  // A failed write is only logged; the standby in memory stays as it is.
  if (!platform::WritePrivateProfileString(kLastStandbySection, std::to_string(role), text, iniFilePath)) {
    Log(LogLevel::kNoteworthy, kAdfTag, "Unable to remember the standby frequency in %s\n", iniFilePath.c_str());
  }
}

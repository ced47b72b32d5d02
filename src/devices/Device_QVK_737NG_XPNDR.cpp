/*
 * Connects a transponder panel to the simulator's transponder. The constructor registers a data
 * definition that reports the availability flag and the code, maps the set, rotary and ident
 * events, and enables setting the transponder state when the simulator's profile offers one. Codes
 * from the simulator pass through SimConnectModuleDispatchProc and ReadTaggedCode into displayCode
 * and enterData, which are written to the transponder boards. Panel presses go through
 * ProcessSwitch: digit keys build enterData until kCodeDigits digits are sent as XPNDR_SET, and
 * the clear key blanks the entry or, pressed again soon after an entry, sends back the code from
 * before it. The device's state is read and changed under a DeviceCall guard.
 */
#include "devices/Device_QVK_737NG_XPNDR.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

constexpr int kBoardType = 0x5003;
// Room the controller gets after each board's window and each backlight LED.
constexpr std::chrono::milliseconds kBoardRoom{4};
// With AlignRight, a code shorter than kCodeDigits is padded on the left with this character, so
// the code word 0x12 shows as 0012.
constexpr char kFill = '0';
constexpr int kWindowFirstDigit = 1;

// Backlight LEDs in the order the panel expects them.
constexpr int kBacklightLeds[] = {10, 11, 12, 13, 14, 15, 16, 9, 17, 18};

// Data requested on change only, with a datum id before each value.
constexpr DWORD kRequestFlags = SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED;

// Largest code word: four nibbles.
constexpr float kMaxCodeWord = 0xFFFF;

// A rotary position or the ident button: the event it sends and its data.
struct PanelEvent {
  CDevice_QVK_737NG_XPNDR::EventId eventId;
  DWORD data;
  const char* failure;  // logged when the event cannot be sent
};

constexpr const char kModeFailure[] = "Error sending SimConnect user object QVK-XPNDR.Mode";
constexpr const char kPositionFailure[] = "Error sending SimConnect user object QVK-XPNDR.Position";
constexpr const char kStatusFailure[] = "Error sending SimConnect user object QVK-XPNDR.Status";
constexpr const char kIdentFailure[] = "Error sending SimConnect user object QVK-XPNDR.Ident";

// Switches 11 to 21; switch 16 has no event.
std::optional<PanelEvent> RotaryEvent(int switchNumber) {
  using D = CDevice_QVK_737NG_XPNDR;
  // Switches 11, 12 and 15 send status 1, 2 and 3, and 13 and 14 send position 1 and 2. Switches
  // 17 to 21 send mode 1 to 5, so switch 19 sends 3. Any other switch gets nullopt, and
  // ProcessSwitch sends nothing for it.
  switch (switchNumber) {
    case 11:
      return PanelEvent{D::EVENT_ROTARY_3, 1, kStatusFailure};
    case 12:
      return PanelEvent{D::EVENT_ROTARY_3, 2, kStatusFailure};
    case 13:
      return PanelEvent{D::EVENT_ROTARY_2, 1, kPositionFailure};
    case 14:
      return PanelEvent{D::EVENT_ROTARY_2, 2, kPositionFailure};
    case 15:
      return PanelEvent{D::EVENT_ROTARY_3, 3, kStatusFailure};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return PanelEvent{D::EVENT_ROTARY_1, static_cast<DWORD>(switchNumber - 16), kModeFailure};
    default:
      return std::nullopt;
  }
}

}  // namespace

CDevice_QVK_737NG_XPNDR::CDevice_QVK_737NG_XPNDR(const DeviceCreateParams* params)
    : CSimConnectDevice(kBoardType, params), now(&std::chrono::steady_clock::now) {
  radioType = RADIO_TRANSPONDER;
  if (simulator) {
    RegisterSimConnectData();
    DeviceCall guard(this);
    EnableTransponderStateIfOffered();
  }
}

// Converts a mode position to the TRANSPONDER STATE value; positions 3 to 5 all give 4. A position
// outside 1 to 5 gives nullopt, and SetTransponderState then sends nothing.
std::optional<std::int32_t> CDevice_QVK_737NG_XPNDR::TransponderStateForMode(int position) {
  switch (position) {
    case 1:
      return 1;  // standby
    case 2:
      return 3;  // on
    case 3:
    case 4:
    case 5:
      return 4;  // altitude
    default:
      return std::nullopt;
  }
}

void CDevice_QVK_737NG_XPNDR::EnableTransponderStateIfOffered() {
  // Runs from the constructor and again on the simulator's OPEN message. Once stateSettable is
  // set, later calls return at once. A profile not yet known returns before the flag is set, so a
  // later call can try again.
  if (stateSettable || !simulator) return;
  const auto profile = simulator->Profile();
  if (!profile || !profile->hasTransponderState) return;
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_XPNDR::EnableTransponderStateIfOffered",
      "The simulator has a transponder state: the mode rotary sets it\n");
  stateSettable = true;
  CallSimulator([this] {
    SimulatorBatch batch;
    batch.Check(simulator->AddToDataDefinition(DEFINITION_XPNDR_STATE, "TRANSPONDER STATE:1", "Enum",
                                               SIMCONNECT_DATATYPE_INT32, DATA_NAME_XPNDR_STATE),
                "TRANSPONDER STATE:1");
    batch.Check(simulator->MapClientEventToSimEvent(EVENT_KEY_XPNDR_IDENT_ON, "XPNDR_IDENT_ON"), "XPNDR_IDENT_ON");
    LogFailedBatch("CDevice_QVK_737NG_XPNDR::EnableTransponderStateIfOffered", "registering the transponder state",
                   batch);
  });
  // Pushes the current mode at once, so the simulator's state matches the rotary from the start.
  SetTransponderState();
}

void CDevice_QVK_737NG_XPNDR::SetTransponderState() {
  const auto state = TransponderStateForMode(modePosition);
  if (!stateSettable || !state) return;
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_XPNDR::SetTransponderState", "Transponder state %d\n",
      static_cast<int>(*state));
  CallSimulator([this, value = *state]() mutable {
    const HRESULT result = simulator->SetDataOnSimObject(DEFINITION_XPNDR_STATE, sizeof value, &value);
    if (FAILED(result)) {
      Log(LogLevel::kSimulatorError, "CDevice_QVK_737NG_XPNDR::SetTransponderState",
          "Error %.08X setting the transponder state\n", static_cast<unsigned>(result));
    }
  });
}

// Period NEVER stops the change-only request before its definition is cleared. stateSettable is
// read under the lock, but the clearing calls run outside it.
CDevice_QVK_737NG_XPNDR::~CDevice_QVK_737NG_XPNDR() {
  if (!simulator) return;
  // Results ignored on purpose: the device goes away whatever they are, and
  // where they fail the link is closing, and the simulator drops a closed
  // client's requests and definitions itself.
  (void)simulator->RequestDataOnSimObject(REQUEST_XPNDR, DEFINITION_XPNDR, SIMCONNECT_PERIOD_NEVER, kRequestFlags);
  (void)simulator->ClearDataDefinition(DEFINITION_XPNDR);
  bool stateDefined = false;
  {
    DeviceCall guard(this);
    stateDefined = stateSettable;
  }
  if (stateDefined) (void)simulator->ClearDataDefinition(DEFINITION_XPNDR_STATE);
}

void CDevice_QVK_737NG_XPNDR::SetClock(SteadyNow clock) {
  DeviceCall guard(this);
  // An empty clock puts the steady clock back.
  now = clock ? std::move(clock) : SteadyNow(&std::chrono::steady_clock::now);
}

std::string CDevice_QVK_737NG_XPNDR::PreviousCode() const {
  DeviceCall guard(this);
  return previousCode;
}

std::string CDevice_QVK_737NG_XPNDR::CodeText(int codeWord) {
  char text[16];
  // Formats in hex, so the BCO16 code 7700 arrives as 0x7700 and reads "7700". Code 0x0012 reads
  // "12", without leading zeros; the zeros are added only when the windows are written.
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(codeWord));
  return text;
}

void CDevice_QVK_737NG_XPNDR::RegisterSimConnectData() {
  const char* tag = "CDevice_QVK_737NG_XPNDR::RegisterSimConnectData";
  Log(LogLevel::kProgress, tag, "Adding XPNDR data\n");
  // Registration calls the simulator directly; the batch collects each failure and LogFailedBatch
  // logs them together at the end.
  SimulatorBatch batch;
  batch.Check(simulator->AddToDataDefinition(DEFINITION_XPNDR, "TRANSPONDER AVAILABLE", "BOOL",
                                             SIMCONNECT_DATATYPE_INT32, DATA_NAME_XPNDR_AVAILABLE),
              "TRANSPONDER AVAILABLE");
  sendIdTracker.AddSendRecord("SimConnect_AddToDataDefinition - DATA_NAME_XPNDR_AVAILABLE");
  batch.Check(simulator->AddToDataDefinition(DEFINITION_XPNDR, "TRANSPONDER CODE:1", "BCO16",
                                             SIMCONNECT_DATATYPE_FLOAT32, DATA_NAME_XPNDR_VALUE),
              "TRANSPONDER CODE:1");
  sendIdTracker.AddSendRecord("SimConnect_AddToDataDefinition - DATA_NAME_XPNDR_VALUE");

  Log(LogLevel::kProgress, tag, "Requesting data on sim object\n");
  // With the CHANGED flag the data is checked every visual frame but sent only when a value
  // changes. Keying the code already set therefore brings no message, which SetDisplayOnFSX allows
  // for.
  const HRESULT requested = batch.Check(
      simulator->RequestDataOnSimObject(REQUEST_XPNDR, DEFINITION_XPNDR, SIMCONNECT_PERIOD_VISUAL_FRAME, kRequestFlags),
      "the transponder data request");
  Log(LogLevel::kProgress, tag, "Returned: %.08X\n", static_cast<unsigned>(requested));

  Log(LogLevel::kProgress, tag, "Adding client events for mode, position, status and ident\n");
  struct Mapping {
    EventId id;
    const char* simEvent;
    const char* description;
  };
  static constexpr Mapping kMappings[] = {
      {EVENT_KEY_XPNDR_SET, "XPNDR_SET", "SimConnect_MapClientEventToSimEvent - EVENT_KEY_XPNDR_SET"},
      {EVENT_ROTARY_1, "QVK-XPNDR.Mode", "SimConnect_MapClientEventToSimEvent - EVENT_ROTARY_1"},
      {EVENT_ROTARY_2, "QVK-XPNDR.Position", "SimConnect_MapClientEventToSimEvent - EVENT_ROTARY_2"},
      {EVENT_ROTARY_3, "QVK-XPNDR.Status", "SimConnect_MapClientEventToSimEvent - EVENT_ROTARY_3"},
      {EVENT_IDENT_KEY, "QVK-XPNDR.Ident", "SimConnect_MapClientEventToSimEvent - EVENT_IDENT_KEY"},
  };
  for (const Mapping& mapping : kMappings) {
    batch.Check(simulator->MapClientEventToSimEvent(mapping.id, mapping.simEvent), mapping.simEvent);
    sendIdTracker.AddSendRecord(mapping.description);
  }
  LogFailedBatch(tag, "registering the transponder data and events", batch);
}

void CDevice_QVK_737NG_XPNDR::SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) {
  const char* tag = "CDevice_QVK_737NG_XPNDR::SimConnectModuleDispatchProc";
  // A message shorter than the common header is dropped before any field is read, and the lock is
  // taken only after that.
  if (!pData || cbData < sizeof(SIMCONNECT_RECV)) return;
  DeviceCall guard(this);

  switch (pData->dwID) {
    case SIMCONNECT_RECV_ID_EXCEPTION:
      LogSimConnectException(pData, cbData, tag);
      return;
    case SIMCONNECT_RECV_ID_OPEN:
      EnableTransponderStateIfOffered();
      return;
    case SIMCONNECT_RECV_ID_SIMOBJECT_DATA: {
      // The length up to dwData is checked before dwRequestID is read.
      if (cbData < offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData)) return;
      const auto* data = reinterpret_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData);
      if (data->dwRequestID == REQUEST_XPNDR) ReadTaggedCode(pData, cbData);
      return;
    }
    default:
      return;
  }
}

void CDevice_QVK_737NG_XPNDR::ReadTaggedCode(const SIMCONNECT_RECV* pData, DWORD cbData) {
  const char* tag = "CDevice_QVK_737NG_XPNDR::SimConnectModuleDispatchProc";
  // The windows are written once after all items, however many codes a
  // message holds.
  bool codeChanged = false;
  for (const TaggedDatum& item : ReadTaggedData(pData, cbData)) {
    switch (item.datumId) {
      case DATA_NAME_XPNDR_AVAILABLE: {
        std::int32_t available = 0;
        // memcpy takes the INT32 bits out of rawValue without casting pointers to another type.
        std::memcpy(&available, &item.rawValue, sizeof available);
        Log(LogLevel::kProgress, tag, "Transponder available %d\n", static_cast<int>(available));
        break;
      }
      case DATA_NAME_XPNDR_VALUE: {
        const float value = item.AsFloat();
        // Only a number that fits a code word converts to one.
        if (!std::isfinite(value) || value < 0.0f || value > kMaxCodeWord) {
          Log(LogLevel::kNoteworthy, tag, "Transponder code out of range, ignored\n");
          break;
        }
        TakeSimulatorCode(static_cast<int>(value));
        codeChanged = true;
        break;
      }
      default:
        break;
    }
  }
  if (codeChanged) SetDisplayOnDevice();
}

void CDevice_QVK_737NG_XPNDR::TakeSimulatorCode(int codeWord) {
  const char* tag = "CDevice_QVK_737NG_XPNDR::SimConnectModuleDispatchProc";
  Log(LogLevel::kProgress, tag, "XPNDR is now: %.04X\n", static_cast<unsigned>(codeWord));
  // previousCode keeps the code shown before this change; KeyClear can send it back.
  previousCode = displayCode;
  displayCode = CodeText(codeWord);
  // A code from the simulator abandons a partial entry.
  enterData = displayCode;
  enterPosition = -1;
  Log(LogLevel::kProgress, tag, "EnterData is %s\n", displayCode.c_str());
}

void CDevice_QVK_737NG_XPNDR::ProcessEncoder(int, int, int) {}

void CDevice_QVK_737NG_XPNDR::ProcessSwitch(int /*connector*/, int switchNumber, int state) {
  DeviceCall guard(this);
  // Only presses count, except for ident, whose release sends 0 so the event follows the button.
  if (switchNumber != kIdentSwitch && state != 1) return;  // only the ident button counts its release
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_XPNDR::ProcessSwitch", "Processing Button %.02d (%s)\n", switchNumber,
      state == 1 ? "Down" : "Up");

  if (switchNumber >= kFirstDigitSwitch && switchNumber <= kLastDigitSwitch) {
    KeyDigit(switchNumber - kFirstDigitSwitch);
  } else if (switchNumber == kClearSwitch) {
    KeyClear();
  } else if (switchNumber == kIdentSwitch) {
    SendPanelEvent(EVENT_IDENT_KEY, state == 1 ? 1 : 0, kIdentFailure);
    // XPNDR_IDENT_ON is mapped only together with the state definition, so it is sent only when
    // stateSettable is true, and only on the press.
    if (stateSettable && state == 1) TransmitClientEvent(EVENT_KEY_XPNDR_IDENT_ON, 0);
  } else if (const std::optional<PanelEvent> rotary = RotaryEvent(switchNumber)) {
    SendPanelEvent(rotary->eventId, rotary->data, rotary->failure);
    if (switchNumber >= kFirstModeSwitch && switchNumber <= kLastModeSwitch) {
      // modePosition counts from 1 at kFirstModeSwitch and drives the TRANSPONDER STATE value.
      modePosition = switchNumber - kFirstModeSwitch + 1;
      SetTransponderState();
    }
  }
}

void CDevice_QVK_737NG_XPNDR::KeyDigit(int digit) {
  const char character = static_cast<char>('0' + digit);
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_XPNDR::ProcessSwitch", "Enter position: %d\tChar: %c", enterPosition,
      character);
  // An entry starts when enterPosition is -1: the first digit clears the old text. Each digit
  // before the last updates the windows. The kCodeDigits-th digit resets the position to -1 and
  // sends the code instead.
  if (enterPosition == -1) {
    enterPosition = 0;
    enterData.clear();
  }
  enterData += character;
  ++enterPosition;
  if (enterPosition == kCodeDigits) {
    enterPosition = -1;
    SetDisplayOnFSX();
    // The time is stamped only after a clear has armed clearPressed; the restore window in
    // KeyClear runs from this moment.
    if (clearPressed) lastEntryTime = now();
  } else {
    SetDisplayOnDevice();
  }
}

// The first press blanks the entry and arms clearPressed. A later press within kQuickRestoreWindow
// of an entry sends previousCode and disarms. Otherwise it blanks again and stays armed. Example:
// clear, key 7700, the simulator reports 7700 so previousCode becomes the old code; clear again in
// time and the old code is sent.
void CDevice_QVK_737NG_XPNDR::KeyClear() {
  enterPosition = -1;
  if (!clearPressed) {
    clearPressed = true;
    enterData.clear();
    SetDisplayOnDevice();
    return;
  }
  const bool withinWindow = lastEntryTime && now() - *lastEntryTime < kQuickRestoreWindow;
  // Without a code from before the last change there is nothing to put back:
  // sending the empty text would squawk 0000.
  if (!withinWindow || previousCode.empty()) {
    enterData.clear();
    SetDisplayOnDevice();
    return;
  }
  clearPressed = false;
  enterData = previousCode;
  SetDisplayOnFSX();
}

void CDevice_QVK_737NG_XPNDR::SendPanelEvent(EventId eventId, DWORD data, const char* failure) {
  // The send runs through CallSimulator, and a failure logs the message the caller gave.
  CallSimulator([this, eventId, data, failure] {
    const HRESULT result = simulator->TransmitClientEvent(eventId, data);
    if (FAILED(result)) Log(LogLevel::kNoteworthy, "CDevice_QVK_737NG_XPNDR::ProcessSwitch", "%s", failure);
  });
}

void CDevice_QVK_737NG_XPNDR::SetDisplayOnFSX() {
  const char* tag = "CDevice_QVK_737NG_XPNDR::SetDisplayOnFSX";
  // The windows are not written here: they follow the simulator's report in ReadTaggedCode, except
  // when the code is already displayCode and no change message will come.
  const int value = HexStringToInt(enterData);
  Log(LogLevel::kProgress, tag, "Sending %s to FS as %d", enterData.c_str(), value);
  // A failed send is logged there, with the event and the code word.
  TransmitClientEvent(EVENT_KEY_XPNDR_SET, static_cast<DWORD>(value));
  // Compared as codes: keyed "0012" is the code the simulator reports as "12".
  if (!displayCode.empty() && value == HexStringToInt(displayCode)) {
    Log(LogLevel::kProgress, tag, "SimConnect is instructed to only send changes, so lets update the display.");
    SetDisplayOnDevice();
  }
}

void CDevice_QVK_737NG_XPNDR::SetDisplayOnDevice() {
  const char* tag = "CDevice_QVK_737NG_XPNDR::SetDisplayOnDevice";
  // Writes enterData, the entry in progress or the last code, to boards assigned as transponders;
  // unassigned or detached ones are skipped.
  Log(LogLevel::kProgress, tag, "Set display on all devices");
  if (boards.empty()) Log(LogLevel::kProgress, tag, "No XPNDR devices, skipping update of device display...\n");
  for (auto& [connector, entry] : boards) {
    if (entry.radioType != RADIO_TRANSPONDER || !entry.board) continue;
    Log(LogLevel::kProgress, tag, "Setting XPNDR device screen to %s\n", enterData.c_str());
    WriteDisplay(&entry.board, kWindowFirstDigit, enterData, kCodeDigits, AlignRight, kFill, kBoardRoom);
  }
}

int CDevice_QVK_737NG_XPNDR::AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) {
  // A newly added board that is already assigned gets the current entry and a Resend. When the
  // connector is not in boards, it is returned as it stands.
  DeviceCall guard(this);
  const int connector = AddBoardLocked(std::move(board), states);
  auto found = boards.find(connector);
  if (found == boards.end()) return connector;
  BoardEntry& entry = found->second;
  if (entry.radioType == RADIO_NOT_CONFIGURED || !entry.board) return connector;
  WriteDisplay(&entry.board, kWindowFirstDigit, enterData, kCodeDigits, AlignRight, kFill);
  entry.board.Resend();
  return connector;
}

void CDevice_QVK_737NG_XPNDR::ApplyAvionicsState(BoardEntry& entry) {
  if (!entry.board) return;
  // With avionics off the board is cleared. With them on, the light is applied first, then
  // displayCode rather than any partial entry.
  if (!avionicsOn) {
    entry.board.Clear();
    return;
  }
  ApplyPanelLight(entry);
  // Zero-filled as every other write: code 0x0012 reads 0012, never "12".
  WriteDisplay(&entry.board, kWindowFirstDigit, displayCode, kCodeDigits, AlignRight, kFill);
}

void CDevice_QVK_737NG_XPNDR::ApplyPanelLight(BoardEntry& entry) {
  if (!entry.board) return;
  // Nothing is written while avionics are off. Otherwise every LED gets panelLightOn, with
  // kBoardRoom after each write.
  for (int led : kBacklightLeds) {
    if (!avionicsOn) continue;
    entry.board.SetLED(led, panelLightOn, {std::chrono::milliseconds(0), kBoardRoom});
  }
}

/*
 * Implements what every radio device shares: the boards it serves, keyed by connector, the
 * avionics and panel-light broadcasts that reach each configured board through the derived
 * devices' Apply methods, display writes queued to the controller, and simulator requests held in
 * simulatorCalls until DeviceCall lets go of deviceLock. Each public operation takes the lock
 * through DeviceCall and does its work in a Locked or REQUIRES helper, so an override can run the
 * base step under the lock it already holds. Static readers for hexadecimal codes, tagged object
 * data and last standby values, and the 8.33 kHz channel helpers over ComFractionTuning, complete
 * it.
 */
#include "devices/SimConnectDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/ZelnoraBoard.h"
#include "devices/SimConnectCalls.h"
#include "log/ModuleLog.h"
#include "platform/profile.h"
#include "text/text.h"

namespace {
// Settings sections: board roles by settingKey under Board (ReadBoardSetting, WriteBoardSetting),
// standby values under LastStandby (ReadLastStandby).
constexpr const char kBoardSection[] = "Board";
constexpr const char kLastStandbySection[] = "LastStandby";
// The controller's room around a display write and before a clear.
constexpr std::chrono::milliseconds kDisplayRoom{4};
// Room after a clear: none is needed.
constexpr std::chrono::milliseconds kNoRoom{0};
}  // namespace

// Delegates with a one-element list, so AcceptsBoardType matches that single type.
CSimConnectDevice::CSimConnectDevice(int acceptedBoardType, const DeviceCreateParams* params)
    : CSimConnectDevice(std::vector<int>{acceptedBoardType}, params) {}

CSimConnectDevice::CSimConnectDevice(const std::vector<int>& accepted, const DeviceCreateParams* params)
    : sendIdTracker(params ? params->hSimConnect : nullptr), acceptedBoardTypes(accepted) {
  // Without params every field keeps its default: simulator stays null, so TransmitClientEvent and
  // EnableChannelTuningIfOffered make no call, and log is null, so Log writes nothing.
  if (params) {
    hSimConnect = params->hSimConnect;
    if (params->iniFilePath) iniFilePath = *params->iniFilePath;
    menuEventId = params->menuEventId;
    log = params->log;
    // A supplied ISimulatorCalls wins; otherwise calls go through SimConnectCalls over the same
    // handle.
    simulator = params->simulator ? params->simulator : std::make_shared<SimConnectCalls>(params->hSimConnect);
  }
}

CSimConnectDevice::~CSimConnectDevice() = default;

void CSimConnectDevice::Log(LogLevel level, const char* tag, const char* format, ...) const {
  // Without a log every level is dropped, before the va_list is opened.
  if (!log) return;
  va_list args;
  va_start(args, format);
  log->WriteV(level, tag, format, args);
  va_end(args);
}

void CSimConnectDevice::LogSimConnectException(const SIMCONNECT_RECV* pData, DWORD cbData, const char* tag) const {
  // The size check comes before the cast, so no field past cbData is read.
  if (cbData < sizeof(SIMCONNECT_RECV_EXCEPTION)) return;
  const auto* exception = reinterpret_cast<const SIMCONNECT_RECV_EXCEPTION*>(pData);
  // Duplicate-event exceptions are skipped before any line is logged.
  if (exception->dwException == SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE) return;
  Log(LogLevel::kSimulatorError, tag, "SIM Connect Exception received\n");
  Log(LogLevel::kSimulatorError, tag, "EXCEPTION=%d  SendID=%d  uOffset=%d  cbData=%d\n",
      static_cast<int>(exception->dwException), static_cast<int>(exception->dwSendID),
      static_cast<int>(exception->dwIndex), static_cast<int>(cbData));
  // The tracker maps the exception's send id back to the record of the request that failed.
  Log(LogLevel::kSimulatorError, tag, "SimConnect data was: %s\n",
      sendIdTracker.GetSendRecord(exception->dwSendID).c_str());
}

bool CSimConnectDevice::AcceptsBoardType(int boardType) const {
  return std::find(acceptedBoardTypes.begin(), acceptedBoardTypes.end(), boardType) != acceptedBoardTypes.end();
}

int CSimConnectDevice::AddBoard(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) {
  // DeviceCall holds deviceLock for the whole add; simulator requests queued meanwhile run after
  // it is released.
  DeviceCall guard(this);
  return AddBoardLocked(std::move(board), states);
}

int CSimConnectDevice::AddBoardLocked(std::shared_ptr<IBoardCommands> board, const PanelStatesReader& states) {
  const char* tag = "CSimConnectDevice::AddBoard";
  // A null board logs type 0 and leaves boardType, connector and settingKey at -1; the entry is
  // still stored, under connector -1.
  Log(LogLevel::kProgress, tag, "AddBoard started for board %.04X.\n", board ? board->GetBoardType() : 0);
  BoardEntry entry;
  if (board) {
    entry.boardType = board->GetBoardType();
    entry.connector = board->GetConnector();
    // Example: board type 0x5003 (20483) in connector 2 gives 2 × 100000 + 20483 = 220483.
    entry.settingKey = entry.connector * kSettingKeyConnectorFactor + entry.boardType;
  }
  // Wrapped even when null, so an entry without a board tests false and WriteDisplay and
  // Event_ClearAllDisplays skip it.
  entry.board = BoardWriter(std::move(board), log);
  // Read now, under the lock, not when the discovery began: a broadcast may
  // have changed them since.
  const SimulatorPanelStates now = states ? states() : SimulatorPanelStates{};
  // The device-wide flags take the latest read, so ApplyPanelLight below and later writes see
  // current states.
  avionicsOn = now.avionicsOn;
  panelLightOn = now.panelLightOn;
  // A device built for one fixed role gives every board that role; only the unconfigured and
  // single-device cases look up a per-board setting.
  if (radioType != RADIO_NOT_CONFIGURED && radioType != RADIO_SINGLE_DEVICE) {
    Log(LogLevel::kProgress, tag, "Radio type is known: %d\n", radioType);
    entry.radioType = radioType;
    ApplyPanelLight(entry);
  } else {
    Log(LogLevel::kProgress, tag, "Adding a QVK-B737NG-SINGLE.\n");
    // The role saved under the board's settingKey, -1 when none is saved.
    entry.radioType = ReadBoardSetting(entry.settingKey, RADIO_NOT_CONFIGURED);
    if (entry.radioType == RADIO_NOT_CONFIGURED) {
      // Queued for CheckAndConfigure to ask the user; no backlight is set while the role is
      // unknown.
      unconfiguredConnectors.push_back(entry.connector);
      Log(LogLevel::kProgress, tag, "Radio not configured.\n");
    } else {
      Log(LogLevel::kProgress, tag, "Radio configured as type: %d\n", entry.radioType);
      ApplyPanelLight(entry);
    }
  }
  const int connector = entry.connector;
  // Replaces any earlier entry of the same connector.
  boards[connector] = std::move(entry);
  return connector;
}

void CSimConnectDevice::RemoveBoard(int connector) {
  DeviceCall guard(this);
  RemoveBoardLocked(connector);
}

void CSimConnectDevice::RemoveBoardLocked(int connector) {
  boards.erase(connector);
  // std::list::remove drops every copy of the connector, so one queued twice is gone as well.
  unconfiguredConnectors.remove(connector);
}

bool CSimConnectDevice::ServesConnector(int connector) const {
  DeviceCall guard(this);
  return boards.count(connector) != 0;
}

void CSimConnectDevice::Event_AvionicsMasterSwitch(bool on) {
  DeviceCall guard(this);
  avionicsOn = on;
  Log(LogLevel::kProgress, "CSimConnectDevice::Event_AvionicsMasterSwitch", "Avionics switch changed: %d\n",
      on ? 1 : 0);
  // Boards with no role yet are skipped.
  for (auto& [connector, entry] : boards) {
    if (entry.radioType != RADIO_NOT_CONFIGURED) ApplyAvionicsState(entry);
  }
}

void CSimConnectDevice::Event_PanelLight(bool on) {
  DeviceCall guard(this);
  panelLightOn = on;
  Log(LogLevel::kProgress, "CSimConnectDevice::Event_PanelLight", "Panel light changed: %d\n", on ? 1 : 0);
  for (auto& [connector, entry] : boards) {
    if (entry.radioType != RADIO_NOT_CONFIGURED) ApplyPanelLight(entry);
  }
}

void CSimConnectDevice::Event_ClearAllDisplays() {
  DeviceCall guard(this);
  Log(LogLevel::kProgress, "CSimConnectDevice::Event_ClearAllDisplays", "Clear all displays\n");
  // Unlike the two broadcasts above, clears unconfigured boards too, skipping only entries without
  // a board.
  for (auto& [connector, entry] : boards) {
    if (!entry.board) continue;
    entry.board.Clear({kDisplayRoom, kNoRoom});
  }
}

// Entering DeviceCall and leaving at once waits for any call that holds deviceLock; WaitUntilDone
// then covers requests that call left running after its release.
void CSimConnectDevice::WaitUntilIdle() const {
  { DeviceCall guard(this); }
  // A call that let go of the lock may still be making its requests.
  simulatorCalls.WaitUntilDone();
}

// Only queues: the call runs when the DeviceCall in progress releases the lock (RunWaiting).
void CSimConnectDevice::CallSimulator(std::function<void()> call) { simulatorCalls.Add(std::move(call)); }

int CSimConnectDevice::WriteDisplay(const BoardWriter* board, int firstDigit, const std::string& text, int digitCount,
                                    int justification, char fill, std::chrono::milliseconds extraRoom) {
  const char* tag = "CSimConnectDevice::WriteDisplay";
  // Avionics off: nothing is queued. Every path returns 0, written or not.
  if (!avionicsOn) {
    Log(LogLevel::kNoteworthy, tag, "Avionics switch is OFF, no data written\n");
    return 0;
  }
  if (!board || !*board) {
    Log(LogLevel::kNoteworthy, tag, "No pointer to the board, unable to write\n");
    return 0;
  }
  // Room is 4 ms before the write and 4 ms plus extraRoom after it.
  board->Write7Segment(firstDigit, CZelnoraBoard::FitSegmentText(text, digitCount, justification, fill),
                       {kDisplayRoom, kDisplayRoom + extraRoom});
  return 0;
}

void CSimConnectDevice::TransmitClientEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data) {
  // Captures ids and data by value and reads only `simulator` and `log`, set at construction, so
  // it may run after the lock is released.
  CallSimulator([this, eventId, data] {
    // A device without a simulator counts as a failure and is logged, when there is a log.
    const HRESULT hr = simulator ? simulator->TransmitClientEvent(eventId, data) : E_FAIL;
    if (!FAILED(hr)) return;
    Log(LogLevel::kSimulatorError, "CSimConnectDevice::TransmitClientEvent",
        "Error %.08X sending event %d with data %lu to SimConnect.\n", static_cast<unsigned>(hr),
        static_cast<int>(eventId), static_cast<unsigned long>(data));
  });
}

void CSimConnectDevice::LogFailedBatch(const char* tag, const char* purpose, const SimulatorBatch& batch) const {
  // A batch that did not fail logs nothing.
  if (!batch.Failed()) return;
  Log(LogLevel::kSimulatorError, tag, "Error %s: %s\n", purpose, batch.Describe().c_str());
}

int CSimConnectDevice::ReadBoardSetting(int key, int defaultValue) const {
  // The key is the decimal settingKey text, such as "220483"; a missing key gives defaultValue.
  return platform::GetPrivateProfileInt(kBoardSection, std::to_string(key), defaultValue, iniFilePath);
}

void CSimConnectDevice::WriteBoardSetting(int key, int value) const {
  // A failed write is only logged; the caller is not told.
  if (!platform::WritePrivateProfileString(kBoardSection, std::to_string(key), std::to_string(value), iniFilePath)) {
    Log(LogLevel::kNoteworthy, "CSimConnectDevice::WriteBoardSetting", "Unable to write board setting %d to %s\n", key,
        iniFilePath.c_str());
  }
}

float TaggedDatum::AsFloat() const {
  float value = 0.0f;
  // memcpy reinterprets the 32 bits as a float without reading the DWORD through a float pointer.
  std::memcpy(&value, &rawValue, sizeof value);
  return value;
}

int CSimConnectDevice::HexStringToInt(const std::string& text) {
  std::size_t at = 0;
  // The "0x" or "0X" prefix is skipped only when both characters are present.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) at = 2;
  unsigned value = 0;  // unsigned: eight or more digits wrap instead of overflowing
  for (; at < text.size(); ++at) {
    const char c = text::ToUpper(text[at]);
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      // The first non-hex character ends the number: "12G4" gives 0x12.
      break;
    }
    // Example: "1200" gives 0x1, 0x12, 0x120 and then 0x1200, returned as 4608.
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  return static_cast<int>(value);
}

std::vector<TaggedDatum> CSimConnectDevice::ReadTaggedData(const SIMCONNECT_RECV* pData, DWORD cbData) {
  std::vector<TaggedDatum> items;
  // Items start at the dwData field; each is a datum id DWORD followed by a value DWORD.
  constexpr std::size_t kFirstItem = offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData);
  constexpr std::size_t kItemSize = 2 * sizeof(DWORD);
  if (!pData || cbData < kFirstItem) return items;
  const auto* data = reinterpret_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData);
  // The smaller of the define count and the whole items that fit in cbData: a 40-byte tail gives 5
  // items even if dwDefineCount says 6.
  const std::size_t count = std::min<std::size_t>(data->dwDefineCount, (cbData - kFirstItem) / kItemSize);
  const auto* bytes = reinterpret_cast<const unsigned char*>(pData) + kFirstItem;
  items.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Copied byte by byte, so no DWORD is read through a cast pointer.
    std::memcpy(&items[i].datumId, bytes + i * kItemSize, sizeof(DWORD));
    std::memcpy(&items[i].rawValue, bytes + i * kItemSize + sizeof(DWORD), sizeof(DWORD));
  }
  return items;
}

float CSimConnectDevice::ReadLastStandby(const std::string& keyName, const std::string& iniFile, float defaultValue) {
  char defaultText[30];
  // %g keeps the default short: 118.0f gives "118" and 118.5f gives "118.5".
  std::snprintf(defaultText, sizeof defaultText, "%g", static_cast<double>(defaultValue));
  std::string text = platform::GetPrivateProfileString(kLastStandbySection, keyName, defaultText, 30, iniFile);
  // An empty text gives defaultValue; any other text goes through atof, so a non-number gives 0.
  if (text.empty()) return defaultValue;
  return static_cast<float>(std::atof(text.c_str()));
}

void CSimConnectDevice::EnableChannelTuningIfOffered(ComFractionTuning& tuning, const ComFractionTuning::Ids& ids,
                                                     const char* tag) {
  // Enables at most once: an enabled tuning, or a device without a simulator, returns at once.
  if (tuning.Enabled() || !simulator) return;
  const auto profile = simulator->Profile();
  // With no profile yet, or a simulator without 8.33 kHz channels, the tuning stays off, so a
  // later call can try again.
  if (!profile || !profile->has833Channels) return;
  Log(LogLevel::kProgress, tag, "The simulator has 8.33 kHz channels: the fraction knobs set COM channels\n");
  tuning.Enable();
  // Registration runs after the lock is released; ids are copied, but tag is kept as a pointer
  // that must outlive the call.
  CallSimulator([this, tag, ids] {
    LogFailedBatch(tag, "registering the COM spacing modes", ComFractionTuning::Register(*simulator, ids));
  });
}

void CSimConnectDevice::TakeSpacingModes(ComFractionTuning& tuning, const SIMCONNECT_RECV* pData, DWORD cbData,
                                         const char* tag) {
  for (const TaggedDatum& item : ReadTaggedData(pData, cbData)) {
    // Items whose datum id is not a spacing datum give no COM number and are skipped.
    const auto com = tuning.TakeSpacing(item.datumId, static_cast<std::int32_t>(item.rawValue));
    if (!com) continue;
    Log(LogLevel::kProgress, tag, "COM%d tunes by %s\n", *com,
        tuning.Spacing(*com) == ComSpacing::k833kHz ? "8.33 kHz channels" : "25 kHz");
  }
}

bool CSimConnectDevice::StepChannel(ComFractionTuning& tuning, int com, int direction, const char* tag) {
  const auto set = tuning.Step(com, direction);
  // No channel step: false, and the caller sends the fraction events.
  if (!set) return false;
  Log(LogLevel::kProgress, tag, "Setting COM%d standby to %u Hz\n", com, static_cast<unsigned>(set->hz));
  // The new frequency in Hz is the event data, for example 118.025 MHz as 118025000.
  TransmitClientEvent(set->eventId, set->hz);
  return true;
}

// The SimConnect_* calls: each looks up its connection and sends one packet.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "simconnect/client_config.h"
#include "simconnect/connection.h"
#include "simconnect/protocol_negotiation.h"
#include "simconnect/simconnect.h"
#include "simconnect/simulator_profile.h"

namespace simconnect {
namespace {

// Live connections by handle. Handles are serial numbers, never reused, so a
// closed handle is refused instead of reaching freed memory; a call in flight
// keeps its connection alive until it returns, even across SimConnect_Close.
class HandleTable {
 public:
  // Serials start at 1 because of the pre-increment, so a valid handle is never null. The null
  // that SimConnect_Open writes on failure therefore never matches an entry.
  HANDLE Add(std::shared_ptr<Connection> connection) {
    const std::lock_guard lock(mutex_);
    const std::uintptr_t serial = ++lastSerial_;
    connections_[serial] = std::move(connection);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle is a serial, never dereferenced.
    return reinterpret_cast<HANDLE>(serial);
  }
  // Returns a shared_ptr copy, so the caller keeps the connection alive even if Remove erases the
  // entry while the call runs. An unknown or already closed handle yields nullptr.
  std::shared_ptr<Connection> Find(HANDLE handle) {
    const std::lock_guard lock(mutex_);
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == connections_.end() ? nullptr : it->second;
  }
  // Moves ownership out under the lock and returns it. The caller can then shut the connection
  // down without holding the table mutex. A second Remove of the same handle finds nothing and
  // returns nullptr.
  std::shared_ptr<Connection> Remove(HANDLE handle) {
    const std::lock_guard lock(mutex_);
    const auto it = connections_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == connections_.end()) return nullptr;
    auto connection = std::move(it->second);
    connections_.erase(it);
    return connection;
  }

 private:
  // Guards both lastSerial_ and connections_, so allocating a serial and inserting it happen as
  // one step.
  std::mutex mutex_;
  std::uintptr_t lastSerial_ = 0;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Connection>> connections_;
};

// A function-local static is constructed once, on first use, and that construction is thread-safe.
// Every call in this file shares this one table.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// A null C string becomes an empty std::string, so a packet built from it gets an empty name field
// instead of dereferencing null.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// This is the shared path of the plain calls: find the handle, then send one packet. An unknown or
// closed handle gives E_INVALIDARG, and otherwise Send's own HRESULT is returned unchanged.
HRESULT SendOn(HANDLE handle, const wire::ClientPacket& packet) {
  const auto connection = Handles().Find(handle);
  if (!connection) return E_INVALIDARG;
  return connection->Send(packet);
}

}  // namespace
}  // namespace simconnect

using simconnect::SendOn;
using simconnect::Text;
namespace wire = simconnect::wire;

// The steps run in a fixed order: resolve the endpoint for ConfigIndex, choose the protocol,
// connect, send Open, and only then publish a handle. A failure at any step leaves nothing in the
// table, and the local shared_ptr drops the connection. The window and event arguments are not
// used.
HRESULT SimConnect_Open(HANDLE* phSimConnect, const char* szName, HWND /*hWnd*/, DWORD /*UserEventWin32*/,
                        HANDLE /*hEventHandle*/, DWORD ConfigIndex) {
  if (!phSimConnect) return E_INVALIDARG;
  *phSimConnect = nullptr;
  const auto endpoint = simconnect::ResolveEndpoint(ConfigIndex, simconnect::OpenConfigSources());
  // A ConfigIndex that no configuration source resolves is reported as an invalid argument, before
  // any connection attempt.
  if (!endpoint) return E_INVALIDARG;

  HRESULT result = E_FAIL;
  // The version to open with may differ from the one the endpoint names, and the same value drives
  // both Connect and the Open packet, so the two agree.
  const std::uint32_t version = simconnect::ProtocolVersionToOpenWith(endpoint->protocolVersion);
  std::shared_ptr<simconnect::Connection> connection =
      simconnect::Connection::Connect(*endpoint, simconnect::Connection::kConnectTimeout, &result, version);
  // Connect can return null while leaving `result` at a success code. E_FAIL covers that case, so
  // the caller never sees success without a handle.
  if (!connection) return FAILED(result) ? result : E_FAIL;
  // No reply is awaited: RECV_OPEN or an exception arrives through dispatch.
  result = connection->Send(*wire::OpenPacketFor(version, Text(szName)));
  if (FAILED(result)) return result;
  *phSimConnect = simconnect::Handles().Add(std::move(connection));
  return S_OK;
}

// Gives nullopt for a handle that is not in the table, and otherwise whatever the connection
// reports.
std::optional<std::uint32_t> simconnect::ProtocolVersionOf(HANDLE handle) {
  const auto connection = Handles().Find(handle);
  if (!connection) return std::nullopt;
  return connection->ProtocolVersion();
}

std::optional<simconnect::SimulatorProfile> simconnect::SimulatorProfileOf(HANDLE handle) {
  const auto connection = Handles().Find(handle);
  if (!connection) return std::nullopt;
  return connection->Profile();
}

// Removing the entry first makes every later call on this handle, including a second Close, return
// E_INVALIDARG. Shutdown then ends the link for calls still in flight, which hold their own
// references.
HRESULT SimConnect_Close(HANDLE hSimConnect) {
  const auto connection = simconnect::Handles().Remove(hSimConnect);
  if (!connection) return E_INVALIDARG;
  connection->Shutdown();
  return S_OK;  // the socket closes when the last call using it returns
}

HRESULT SimConnect_WaitForDispatch(HANDLE hSimConnect, platform::NamedEvent* event, DWORD dwMilliseconds,
                                   platform::NamedEvent::WaitResult* pResult) {
  // The out-parameters are checked before the handle lookup, so a null event or result pointer
  // fails even on a valid handle.
  if (!event || !pResult) return E_INVALIDARG;
  const auto connection = simconnect::Handles().Find(hSimConnect);
  if (!connection) return E_INVALIDARG;
  // The bool from WaitForMessages is mapped to S_OK or E_FAIL. The wait outcome itself is written
  // through pResult.
  return connection->WaitForMessages(*event, dwMilliseconds, pResult) ? S_OK : E_FAIL;
}

HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext) {
  const auto connection = simconnect::Handles().Find(hSimConnect);
  if (!connection) return E_INVALIDARG;
  // The dispatch HRESULT is passed through unchanged.
  return connection->Dispatch(pfcnDispatch, pContext);
}

// Like the other Menu and Subscribe calls, this copies its strings through Text and sends one
// packet without waiting for any answer.
HRESULT SimConnect_MenuAddItem(HANDLE hSimConnect, const char* szMenuItem, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                               DWORD dwData) {
  return SendOn(hSimConnect, wire::MenuAddItemPacket{Text(szMenuItem), MenuEventID, dwData});
}

HRESULT SimConnect_MenuAddSubItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, const char* szMenuItem,
                                  SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID, DWORD dwData) {
  return SendOn(hSimConnect, wire::MenuAddSubItemPacket{MenuEventID, Text(szMenuItem), SubMenuEventID, dwData});
}

HRESULT SimConnect_MenuDeleteItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID) {
  return SendOn(hSimConnect, wire::MenuDeleteItemPacket{MenuEventID});
}

HRESULT SimConnect_MenuDeleteSubItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                                     SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID) {
  return SendOn(hSimConnect, wire::MenuDeleteSubItemPacket{MenuEventID, SubMenuEventID});
}

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                          const char* SystemEventName) {
  return SendOn(hSimConnect, wire::SubscribeToSystemEventPacket{EventID, Text(SystemEventName)});
}

HRESULT SimConnect_UnsubscribeFromSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID) {
  return SendOn(hSimConnect, wire::UnsubscribeFromSystemEventPacket{EventID});
}

HRESULT SimConnect_RequestSystemState(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szState) {
  return SendOn(hSimConnect, wire::RequestSystemStatePacket{RequestID, Text(szState)});
}

HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                       const char* DatumName, const char* UnitsName, SIMCONNECT_DATATYPE DatumType,
                                       float fEpsilon, DWORD DatumID) {
  // Both names go through Text, so either may be null. Each one is later written into its own
  // fixed-size name field.
  return SendOn(hSimConnect, wire::AddToDataDefinitionPacket{DefineID, Text(DatumName), Text(UnitsName), DatumType,
                                                             fEpsilon, DatumID});
}

HRESULT SimConnect_ClearDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID) {
  return SendOn(hSimConnect, wire::ClearDataDefinitionPacket{DefineID});
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                          SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID,
                                          SIMCONNECT_PERIOD Period, SIMCONNECT_DATA_REQUEST_FLAG Flags, DWORD origin,
                                          DWORD interval, DWORD limit) {
  return SendOn(hSimConnect, wire::RequestDataOnSimObjectPacket{RequestID, DefineID, ObjectID, Period, Flags, origin,
                                                                interval, limit});
}

HRESULT SimConnect_SetDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                      SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_SET_FLAG Flags, DWORD ArrayCount,
                                      DWORD cbUnitSize, void* pDataSet) {
  // ArrayCount 0 counts as one unit. For example, ArrayCount 0 with cbUnitSize 8 sends 8 bytes and
  // reports 1 unit, while ArrayCount 3 with cbUnitSize 8 sends 24 bytes and reports 3.
  const std::uint64_t units = ArrayCount == 0 ? 1 : ArrayCount;
  // The product is taken in 64 bits, so even 0xFFFFFFFF times 0xFFFFFFFF cannot wrap before the
  // size limit is checked.
  const std::uint64_t length = units * cbUnitSize;
  // A null pDataSet is accepted only when the length is zero, that is, when cbUnitSize is 0.
  if (length > wire::kMaxSetDataSize || (length > 0 && !pDataSet)) return E_INVALIDARG;
  const auto* data = static_cast<const std::uint8_t*>(pDataSet);
  // `units` is either ArrayCount or 1, so casting it back to DWORD loses nothing.
  return SendOn(hSimConnect, wire::SetDataOnSimObjectPacket{DefineID, ObjectID, Flags, static_cast<DWORD>(units),
                                                            wire::Bytes(data, data + length)});
}

HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                            const char* EventName) {
  return SendOn(hSimConnect, wire::MapClientEventToSimEventPacket{EventID, Text(EventName)});
}

HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                       SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData,
                                       SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_EVENT_FLAG Flags) {
  return SendOn(hSimConnect, wire::TransmitClientEventPacket{ObjectID, EventID, dwData, GroupID, Flags});
}

HRESULT SimConnect_Text(HANDLE hSimConnect, SIMCONNECT_TEXT_TYPE type, float fTimeSeconds,
                        SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD cbUnitSize, void* pDataSet) {
  // Here cbUnitSize is the byte count of the whole text block. It is bounded by kMaxTextDataSize,
  // and null data is accepted only when it is zero.
  if (cbUnitSize > wire::kMaxTextDataSize || (cbUnitSize > 0 && !pDataSet)) return E_INVALIDARG;
  const auto* data = static_cast<const std::uint8_t*>(pDataSet);
  return SendOn(hSimConnect, wire::TextPacket{type, fTimeSeconds, EventID, wire::Bytes(data, data + cbUnitSize)});
}

HRESULT SimConnect_GetLastSentPacketID(HANDLE hSimConnect, DWORD* pdwSendID) {
  // pdwSendID is checked first, and it is written only on success.
  if (!pdwSendID) return E_INVALIDARG;
  const auto connection = simconnect::Handles().Find(hSimConnect);
  if (!connection) return E_INVALIDARG;
  *pdwSendID = connection->LastSentPacketId();
  return S_OK;
}

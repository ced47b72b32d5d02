// Our SimConnect client library: the calls, structures and constants the system
// uses, with the usual names and argument forms. The calls speak the SimConnect
// network protocol (version 4) over TCP; see wire_codec.h for the bytes.
//
// Receive structures are laid out exactly as the messages on the wire
// (little-endian, no padding), so the dispatch callback gets the message bytes
// themselves. Only the fixed part is guaranteed by the size check: readers of
// variable data (object data items) must stay within cbData.
#pragma once

#include <cstddef>

#include "platform/named_event.h"
#include "platform/win_types.h"

// HANDLE (win_types.h) is the opaque handle of one connection; HWND and
// HANDLE also serve the unused window and event arguments of SimConnect_Open.

// ---------------------------------------------------------------------------
// Results

// The link to the simulator is broken: returned by SimConnect_CallDispatch
// once every message received before the break has been delivered.
constexpr HRESULT SIMCONNECT_E_LINK_BROKEN = static_cast<HRESULT>(0xC000014Bu);

// ---------------------------------------------------------------------------
// Constants

using SIMCONNECT_CLIENT_EVENT_ID = DWORD;
using SIMCONNECT_NOTIFICATION_GROUP_ID = DWORD;
using SIMCONNECT_DATA_DEFINITION_ID = DWORD;
using SIMCONNECT_DATA_REQUEST_ID = DWORD;
using SIMCONNECT_OBJECT_ID = DWORD;
using SIMCONNECT_DATA_REQUEST_FLAG = DWORD;

constexpr DWORD SIMCONNECT_UNUSED = 0xFFFFFFFFu;
constexpr DWORD SIMCONNECT_OBJECT_ID_USER = 0;
constexpr DWORD SIMCONNECT_OPEN_CONFIGINDEX_LOCAL = 0xFFFFFFFFu;

// Message kinds (SIMCONNECT_RECV::dwID).
enum SIMCONNECT_RECV_ID : DWORD {
  SIMCONNECT_RECV_ID_NULL = 0,
  SIMCONNECT_RECV_ID_EXCEPTION = 1,
  SIMCONNECT_RECV_ID_OPEN = 2,
  SIMCONNECT_RECV_ID_QUIT = 3,
  SIMCONNECT_RECV_ID_EVENT = 4,
  SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE = 5,
  SIMCONNECT_RECV_ID_EVENT_FILENAME = 6,
  SIMCONNECT_RECV_ID_EVENT_FRAME = 7,
  SIMCONNECT_RECV_ID_SIMOBJECT_DATA = 8,
  SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE = 9,
  SIMCONNECT_RECV_ID_SYSTEM_STATE = 15,
};

enum SIMCONNECT_DATATYPE : DWORD {
  SIMCONNECT_DATATYPE_INVALID = 0,
  SIMCONNECT_DATATYPE_INT32 = 1,
  SIMCONNECT_DATATYPE_INT64 = 2,
  SIMCONNECT_DATATYPE_FLOAT32 = 3,
  SIMCONNECT_DATATYPE_FLOAT64 = 4,
  SIMCONNECT_DATATYPE_STRING8 = 5,
  SIMCONNECT_DATATYPE_STRING32 = 6,
  SIMCONNECT_DATATYPE_STRING64 = 7,
  SIMCONNECT_DATATYPE_STRING128 = 8,
  SIMCONNECT_DATATYPE_STRING256 = 9,
  SIMCONNECT_DATATYPE_STRING260 = 10,
  SIMCONNECT_DATATYPE_STRINGV = 11,
};

enum SIMCONNECT_PERIOD : DWORD {
  SIMCONNECT_PERIOD_NEVER = 0,
  SIMCONNECT_PERIOD_ONCE = 1,
  SIMCONNECT_PERIOD_VISUAL_FRAME = 2,
  SIMCONNECT_PERIOD_SIM_FRAME = 3,
  SIMCONNECT_PERIOD_SECOND = 4,
};

constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT = 0x00000000u;
constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_CHANGED = 0x00000001u;
constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_TAGGED = 0x00000002u;
using SIMCONNECT_DATA_SET_FLAG = DWORD;
constexpr DWORD SIMCONNECT_DATA_SET_FLAG_DEFAULT = 0x00000000u;
constexpr DWORD SIMCONNECT_DATA_SET_FLAG_TAGGED = 0x00000001u;

using SIMCONNECT_EVENT_FLAG = DWORD;
constexpr DWORD SIMCONNECT_EVENT_FLAG_DEFAULT = 0x00000000u;
constexpr DWORD SIMCONNECT_EVENT_FLAG_FAST_REPEAT_TIMER = 0x00000001u;
constexpr DWORD SIMCONNECT_EVENT_FLAG_SLOW_REPEAT_TIMER = 0x00000002u;
constexpr DWORD SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY = 0x00000010u;

constexpr DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST = 1u;
constexpr DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST_MASKABLE = 10000000u;
constexpr DWORD SIMCONNECT_GROUP_PRIORITY_STANDARD = 1900000000u;
constexpr DWORD SIMCONNECT_GROUP_PRIORITY_DEFAULT = 2000000000u;
constexpr DWORD SIMCONNECT_GROUP_PRIORITY_LOWEST = 4000000000u;

constexpr DWORD SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP = 0xFFFFFFFFu;
constexpr DWORD SIMCONNECT_RECV_EXCEPTION_UNKNOWN_SENDID = 0;
constexpr DWORD SIMCONNECT_RECV_EXCEPTION_UNKNOWN_INDEX = 0xFFFFFFFFu;

enum SIMCONNECT_TEXT_TYPE : DWORD {
  SIMCONNECT_TEXT_TYPE_SCROLL_BLACK = 0x0000,
  SIMCONNECT_TEXT_TYPE_SCROLL_WHITE = 0x0001,
  SIMCONNECT_TEXT_TYPE_SCROLL_RED = 0x0002,
  SIMCONNECT_TEXT_TYPE_SCROLL_GREEN = 0x0003,
  SIMCONNECT_TEXT_TYPE_SCROLL_BLUE = 0x0004,
  SIMCONNECT_TEXT_TYPE_SCROLL_YELLOW = 0x0005,
  SIMCONNECT_TEXT_TYPE_SCROLL_MAGENTA = 0x0006,
  SIMCONNECT_TEXT_TYPE_SCROLL_CYAN = 0x0007,
  SIMCONNECT_TEXT_TYPE_PRINT_BLACK = 0x0100,
  SIMCONNECT_TEXT_TYPE_PRINT_WHITE = 0x0101,
  SIMCONNECT_TEXT_TYPE_PRINT_RED = 0x0102,
  SIMCONNECT_TEXT_TYPE_PRINT_GREEN = 0x0103,
  SIMCONNECT_TEXT_TYPE_PRINT_BLUE = 0x0104,
  SIMCONNECT_TEXT_TYPE_PRINT_YELLOW = 0x0105,
  SIMCONNECT_TEXT_TYPE_PRINT_MAGENTA = 0x0106,
  SIMCONNECT_TEXT_TYPE_PRINT_CYAN = 0x0107,
  SIMCONNECT_TEXT_TYPE_MENU = 0x0200,
};

// RECV_EVENT::dwData of a text or menu event. Menu selections count from 0.
enum SIMCONNECT_TEXT_RESULT : DWORD {
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_1 = 0,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_2 = 1,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_3 = 2,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_4 = 3,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_5 = 4,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_6 = 5,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_7 = 6,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_8 = 7,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_9 = 8,
  SIMCONNECT_TEXT_RESULT_MENU_SELECT_10 = 9,
  SIMCONNECT_TEXT_RESULT_DISPLAYED = 0x00010000,
  SIMCONNECT_TEXT_RESULT_QUEUED = 0x00010001,
  SIMCONNECT_TEXT_RESULT_REMOVED = 0x00010002,
  SIMCONNECT_TEXT_RESULT_REPLACED = 0x00010003,
  SIMCONNECT_TEXT_RESULT_TIMEOUT = 0x00010004,
};

// RECV_EXCEPTION::dwException.
enum SIMCONNECT_EXCEPTION : DWORD {
  SIMCONNECT_EXCEPTION_NONE = 0,
  SIMCONNECT_EXCEPTION_ERROR = 1,
  SIMCONNECT_EXCEPTION_SIZE_MISMATCH = 2,
  SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID = 3,
  SIMCONNECT_EXCEPTION_UNOPENED = 4,
  SIMCONNECT_EXCEPTION_VERSION_MISMATCH = 5,
  SIMCONNECT_EXCEPTION_TOO_MANY_GROUPS = 6,
  SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED = 7,
  SIMCONNECT_EXCEPTION_TOO_MANY_EVENT_NAMES = 8,
  SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE = 9,
  SIMCONNECT_EXCEPTION_TOO_MANY_MAPS = 10,
  SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS = 11,
  SIMCONNECT_EXCEPTION_TOO_MANY_REQUESTS = 12,
  SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE = 18,
  SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE = 19,
  SIMCONNECT_EXCEPTION_DATA_ERROR = 20,
  SIMCONNECT_EXCEPTION_ILLEGAL_OPERATION = 25,
  SIMCONNECT_EXCEPTION_ALREADY_SUBSCRIBED = 26,
  SIMCONNECT_EXCEPTION_INVALID_ENUM = 27,
  SIMCONNECT_EXCEPTION_DEFINITION_ERROR = 28,
  SIMCONNECT_EXCEPTION_DUPLICATE_ID = 29,
  SIMCONNECT_EXCEPTION_DATUM_ID = 30,
  SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS = 31,
};

// ---------------------------------------------------------------------------
// Received messages, byte for byte as on the wire. Each kind repeats the
// SIMCONNECT_RECV header fields so that all are standard-layout (offsetof is
// valid); reach a kind from the SIMCONNECT_RECV* the callback gets with
// reinterpret_cast after checking dwID.

#pragma pack(push, 1)

struct SIMCONNECT_RECV {
  DWORD dwSize;     // whole message, header included
  DWORD dwVersion;  // the session's protocol version
  DWORD dwID;       // SIMCONNECT_RECV_ID
};

struct SIMCONNECT_RECV_EXCEPTION {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwID;
  DWORD dwException;  // SIMCONNECT_EXCEPTION
  DWORD dwSendID;     // packet id of the failing call (SimConnect_GetLastSentPacketID)
  DWORD dwIndex;      // 1-based bad argument
};

struct SIMCONNECT_RECV_OPEN {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwID;
  char szApplicationName[256];
  DWORD dwApplicationVersionMajor;
  DWORD dwApplicationVersionMinor;
  DWORD dwApplicationBuildMajor;
  DWORD dwApplicationBuildMinor;
  DWORD dwSimConnectVersionMajor;
  DWORD dwSimConnectVersionMinor;
  DWORD dwSimConnectBuildMajor;
  DWORD dwSimConnectBuildMinor;
  DWORD dwReserved1;
  DWORD dwReserved2;
};

struct SIMCONNECT_RECV_QUIT {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwID;
};

struct SIMCONNECT_RECV_EVENT {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwID;
  DWORD uGroupID;  // SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP when not in a group
  DWORD uEventID;
  DWORD dwData;
};

// Followed by the data: with SIMCONNECT_DATA_REQUEST_FLAG_TAGGED, dwDefineCount
// items of datum id and value. dwData is the first dword of the data and exists
// only when dwSize > 40.
struct SIMCONNECT_RECV_SIMOBJECT_DATA {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwID;
  DWORD dwRequestID;
  DWORD dwObjectID;
  DWORD dwDefineID;
  DWORD dwFlags;
  DWORD dwentrynumber;
  DWORD dwoutof;
  DWORD dwDefineCount;
  DWORD dwData;
};

struct SIMCONNECT_RECV_SYSTEM_STATE {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwID;
  DWORD dwRequestID;
  DWORD dwInteger;
  float fFloat;
  char szString[260];
};

#pragma pack(pop)

static_assert(sizeof(SIMCONNECT_RECV) == 12);
static_assert(sizeof(SIMCONNECT_RECV_EXCEPTION) == 24);
static_assert(sizeof(SIMCONNECT_RECV_OPEN) == 308);
static_assert(sizeof(SIMCONNECT_RECV_QUIT) == 12);
static_assert(sizeof(SIMCONNECT_RECV_EVENT) == 24);
static_assert(sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) == 44);
static_assert(sizeof(SIMCONNECT_RECV_SYSTEM_STATE) == 284);
static_assert(offsetof(SIMCONNECT_RECV_OPEN, dwApplicationVersionMajor) == 268);
static_assert(offsetof(SIMCONNECT_RECV_OPEN, dwSimConnectVersionMajor) == 284);
static_assert(offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwDefineCount) == 36);
static_assert(offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData) == 40);
static_assert(offsetof(SIMCONNECT_RECV_SYSTEM_STATE, szString) == 24);

// Called by SimConnect_CallDispatch once per message, on the calling thread.
// pData is valid (and 8-byte aligned) only during the call.
using DispatchProc = void (*)(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

// ---------------------------------------------------------------------------
// Calls. Every call but Open returns E_INVALIDARG for an unknown handle and
// E_FAIL when the packet cannot be sent (link broken); a successful send is
// S_OK. Errors the simulator finds arrive later as RECV_EXCEPTION naming the
// packet id. All calls may be made from several threads on one handle.

// Connects to the simulator named by SimConnect.cfg (section [SimConnect] for
// ConfigIndex 0), else by the port the simulator publishes in the registry,
// else 127.0.0.1:500, and sends the Open packet. hWnd, UserEventWin32 and
// hEventHandle are not used. A negative result leaves *phSimConnect null.
[[nodiscard]] HRESULT SimConnect_Open(HANDLE* phSimConnect, const char* szName, HWND hWnd, DWORD UserEventWin32,
                                      HANDLE hEventHandle, DWORD ConfigIndex);

// Closes the connection and frees the handle; it must not be used afterwards.
HRESULT SimConnect_Close(HANDLE hSimConnect);

// Delivers every whole message received so far, in order, and returns S_OK
// without waiting. After the link broke it delivers what came before the
// break, then returns SIMCONNECT_E_LINK_BROKEN from the next call on.
[[nodiscard]] HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext);

// Ours, beside the classic calls, for the thread that dispatches: sleeps until
// messages (or the link's end) may wait for SimConnect_CallDispatch, `event`
// is set or interrupted, or `dwMilliseconds` (NamedEvent::kForever: no limit)
// passed, and says which in *pResult (kReadable for messages; the event comes
// first when both are ready). One wait covers both, so a message costs its
// caller one wake-up and no thread of the library's. E_FAIL, at once, where
// the link offers nothing to wait on (a named pipe): the caller then looks on
// a timer.
HRESULT SimConnect_WaitForDispatch(HANDLE hSimConnect, platform::NamedEvent* event, DWORD dwMilliseconds,
                                   platform::NamedEvent::WaitResult* pResult);

HRESULT SimConnect_MenuAddItem(HANDLE hSimConnect, const char* szMenuItem, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                               DWORD dwData);
HRESULT SimConnect_MenuAddSubItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, const char* szMenuItem,
                                  SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID, DWORD dwData);
HRESULT SimConnect_MenuDeleteItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID);
HRESULT SimConnect_MenuDeleteSubItem(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID,
                                     SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID);

HRESULT SimConnect_SubscribeToSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                          const char* SystemEventName);
HRESULT SimConnect_UnsubscribeFromSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID);
HRESULT SimConnect_RequestSystemState(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szState);

HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                       const char* DatumName, const char* UnitsName,
                                       SIMCONNECT_DATATYPE DatumType = SIMCONNECT_DATATYPE_FLOAT64,
                                       float fEpsilon = 0.0f, DWORD DatumID = SIMCONNECT_UNUSED);
HRESULT SimConnect_ClearDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID);
HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                          SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID,
                                          SIMCONNECT_PERIOD Period, SIMCONNECT_DATA_REQUEST_FLAG Flags = 0,
                                          DWORD origin = 0, DWORD interval = 0, DWORD limit = 0);

// Sets the datums of a definition on an object: `ArrayCount` units of
// `cbUnitSize` bytes each (0 counts as 1).
HRESULT SimConnect_SetDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                      SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_SET_FLAG Flags, DWORD ArrayCount,
                                      DWORD cbUnitSize, void* pDataSet);
HRESULT SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                            const char* EventName = "");
HRESULT SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                       SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData,
                                       SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_EVENT_FLAG Flags);

// Shows a text or menu. pDataSet holds cbUnitSize bytes: the message with its
// terminator, or "title\0prompt\0item\0...". Blocks larger than one packet can
// carry are refused with E_INVALIDARG.
HRESULT SimConnect_Text(HANDLE hSimConnect, SIMCONNECT_TEXT_TYPE type, float fTimeSeconds,
                        SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD cbUnitSize, void* pDataSet);

// The packet id of the last packet the calling thread sent on this handle (so
// another thread's sends do not change it); 0 before its first send.
HRESULT SimConnect_GetLastSentPacketID(HANDLE hSimConnect, DWORD* pdwSendID);

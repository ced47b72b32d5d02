// Shared wire codec of the SimConnect network protocol (versions 2 to 6, whose
// packets and messages of our calls share one layout), used by our
// client library and by the stand-in simulator in tools/simulator.
//
// Pure: no I/O and no state beyond the framer's buffer. Both directions are here:
//  - client packets (16-byte header, then the call's arguments): EncodePacket
//    builds them, DecodePacket reads them back;
//  - server messages (12-byte header, then the fields): EncodeMessage builds them,
//    DecodeMessage / CheckMessage read them;
//  - MessageFramer cuts whole packets or messages out of a TCP byte stream.
// Everything is little-endian and unpadded. Fixed 256/260-byte string fields
// always keep at least one NUL: longer texts are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace simconnect::wire {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

constexpr std::uint32_t kProtocolVersion = 4;
constexpr std::size_t kPacketHeaderSize = 16;   // client -> server
constexpr std::size_t kMessageHeaderSize = 12;  // server -> client
constexpr std::size_t kMaxMessageSize = 65536;  // either direction
constexpr std::size_t kNameFieldSize = 256;
constexpr std::size_t kPathFieldSize = 260;
constexpr std::uint32_t kPacketTypeMarker = 0xF0000000u;

// Function ids of the calls our program makes (packet type = marker | id).
enum class FunctionId : std::uint32_t {
  Open = 0x01,
  MapClientEventToSimEvent = 0x04,
  TransmitClientEvent = 0x05,
  AddToDataDefinition = 0x0C,
  ClearDataDefinition = 0x0D,
  RequestDataOnSimObject = 0x0E,
  SetDataOnSimObject = 0x10,
  SubscribeToSystemEvent = 0x17,
  UnsubscribeFromSystemEvent = 0x18,
  MenuAddItem = 0x31,
  MenuDeleteItem = 0x32,
  MenuAddSubItem = 0x33,
  MenuDeleteSubItem = 0x34,
  RequestSystemState = 0x35,
  Text = 0x40,
};

// Message kinds (dwID) this codec knows the layout of.
enum class MessageId : std::uint32_t {
  Exception = 1,
  Open = 2,
  Quit = 3,
  Event = 4,
  SimObjectData = 8,
  SimObjectDataByType = 9,  // same layout as SimObjectData
  SystemState = 15,
};

// ---------------------------------------------------------------------------
// Client packets

struct PacketHeader {
  std::uint32_t size = 0;
  std::uint32_t protocol = 0;
  std::uint32_t type = 0;  // kPacketTypeMarker | function id
  std::uint32_t packetId = 0;

  std::uint32_t Function() const { return type & 0x0FFFFFFFu; }
};

// Open, 296 bytes. Between the name and the version the wire carries a zero
// dword, a zero byte and a three-byte alias of the client library ("XSF" up
// to protocol 4); the values are those of the protocol version in the header
// (see OpenPacketFor).
struct OpenPacket {
  std::string appName;
  std::uint32_t versionMajor = 10;
  std::uint32_t versionMinor = 0;
  std::uint32_t buildMajor = 61259;
  std::uint32_t buildMinor = 0;
  std::string alias = "XSF";  // at most 3 characters
  bool operator==(const OpenPacket&) const = default;
};

// The protocol versions a client may open with, newest first: 6 (the 2024
// simulator), 5 (the 2020 one), 4 (FSX SP2 and the simulators built on it).
inline constexpr std::uint32_t kNewestProtocolVersion = 6;
inline constexpr std::uint32_t kOldestProtocolVersion = 4;

// The Open packet of `protocol` (2 to 6) for `appName`; nullopt for others.
std::optional<OpenPacket> OpenPacketFor(std::uint32_t protocol, const std::string& appName);

struct MapClientEventToSimEventPacket {  // 276 bytes
  std::uint32_t eventId = 0;
  std::string eventName;
  bool operator==(const MapClientEventToSimEventPacket&) const = default;
};

struct TransmitClientEventPacket {  // 36 bytes
  std::uint32_t objectId = 0;
  std::uint32_t eventId = 0;
  std::uint32_t data = 0;
  std::uint32_t groupId = 0;  // a priority when flags has 0x10
  std::uint32_t flags = 0;
  bool operator==(const TransmitClientEventPacket&) const = default;
};

struct AddToDataDefinitionPacket {  // 544 bytes
  std::uint32_t defineId = 0;
  std::string datumName;
  std::string unitsName;
  std::uint32_t datumType = 4;  // FLOAT64
  float epsilon = 0.0f;
  std::uint32_t datumId = 0xFFFFFFFFu;
  bool operator==(const AddToDataDefinitionPacket&) const = default;
};

struct ClearDataDefinitionPacket {  // 20 bytes
  std::uint32_t defineId = 0;
  bool operator==(const ClearDataDefinitionPacket&) const = default;
};

struct RequestDataOnSimObjectPacket {  // 48 bytes
  std::uint32_t requestId = 0;
  std::uint32_t defineId = 0;
  std::uint32_t objectId = 0;
  std::uint32_t period = 0;
  std::uint32_t flags = 0;
  std::uint32_t origin = 0;
  std::uint32_t interval = 0;
  std::uint32_t limit = 0;
  bool operator==(const RequestDataOnSimObjectPacket&) const = default;
};

// SetDataOnSimObject, 36 bytes + data: the values of a definition's datums,
// in its order (untagged) or each after its datum id (tagged).
struct SetDataOnSimObjectPacket {
  std::uint32_t defineId = 0;
  std::uint32_t objectId = 0;
  std::uint32_t flags = 0;
  std::uint32_t arrayCount = 1;
  Bytes data;
  bool operator==(const SetDataOnSimObjectPacket&) const = default;
};

struct SubscribeToSystemEventPacket {  // 276 bytes
  std::uint32_t eventId = 0;
  std::string eventName;
  bool operator==(const SubscribeToSystemEventPacket&) const = default;
};

struct UnsubscribeFromSystemEventPacket {  // 20 bytes
  std::uint32_t eventId = 0;
  bool operator==(const UnsubscribeFromSystemEventPacket&) const = default;
};

struct MenuAddItemPacket {  // 280 bytes
  std::string text;
  std::uint32_t menuEventId = 0;
  std::uint32_t data = 0;
  bool operator==(const MenuAddItemPacket&) const = default;
};

struct MenuDeleteItemPacket {  // 20 bytes
  std::uint32_t menuEventId = 0;
  bool operator==(const MenuDeleteItemPacket&) const = default;
};

struct MenuAddSubItemPacket {     // 284 bytes
  std::uint32_t menuEventId = 0;  // parent item
  std::string text;
  std::uint32_t subMenuEventId = 0;
  std::uint32_t data = 0;
  bool operator==(const MenuAddSubItemPacket&) const = default;
};

struct MenuDeleteSubItemPacket {  // 24 bytes
  std::uint32_t menuEventId = 0;
  std::uint32_t subMenuEventId = 0;
  bool operator==(const MenuDeleteSubItemPacket&) const = default;
};

struct RequestSystemStatePacket {  // 276 bytes
  std::uint32_t requestId = 0;
  std::string stateName;
  bool operator==(const RequestSystemStatePacket&) const = default;
};

// Text, 32 bytes + data. The data block is sent verbatim: for print texts the
// message and its NUL, for menus "title\0prompt\0item1\0...".
struct TextPacket {
  std::uint32_t textType = 0;
  float timeSeconds = 0.0f;
  std::uint32_t eventId = 0;
  Bytes data;
  bool operator==(const TextPacket&) const = default;
};

// Largest Text data block that still fits in one packet.
constexpr std::size_t kMaxTextDataSize = kMaxMessageSize - 32;
// Largest SetDataOnSimObject data block that still fits in one packet.
constexpr std::size_t kMaxSetDataSize = kMaxMessageSize - 36;

using ClientPacket =
    std::variant<OpenPacket, MapClientEventToSimEventPacket, TransmitClientEventPacket, AddToDataDefinitionPacket,
                 ClearDataDefinitionPacket, RequestDataOnSimObjectPacket, SubscribeToSystemEventPacket,
                 UnsubscribeFromSystemEventPacket, MenuAddItemPacket, MenuDeleteItemPacket, MenuAddSubItemPacket,
                 MenuDeleteSubItemPacket, RequestSystemStatePacket, TextPacket, SetDataOnSimObjectPacket>;

FunctionId FunctionOf(const ClientPacket& packet);

// The complete packet, header included. A Text or SetDataOnSimObject block
// longer than its limit is cut to it (callers refuse such blocks earlier).
Bytes EncodePacket(const ClientPacket& packet, std::uint32_t packetId, std::uint32_t protocol = kProtocolVersion);

enum class PacketError {
  None,
  Malformed,        // shorter than a header, or the size field is not the view's length
  UnknownFunction,  // header is valid; the function is not one of ours
  SizeMismatch,     // known function, but the size does not fit its arguments
};

struct DecodedPacket {
  PacketError error = PacketError::Malformed;
  PacketHeader header;                 // valid unless error is Malformed
  std::optional<ClientPacket> packet;  // set when error is None
};

// Reads one whole packet as cut by MessageFramer(Direction::ClientToServer).
DecodedPacket DecodePacket(ByteView bytes);

// ---------------------------------------------------------------------------
// Server messages

struct MessageHeader {
  std::uint32_t size = 0;
  std::uint32_t version = 0;
  std::uint32_t id = 0;
};

struct ExceptionMessage {  // 24 bytes
  std::uint32_t exception = 0;
  std::uint32_t sendId = 0;           // packet id of the offending request, 0 = unknown
  std::uint32_t index = 0xFFFFFFFFu;  // 1-based bad argument, 0xFFFFFFFF = unknown
  bool operator==(const ExceptionMessage&) const = default;
};

struct OpenMessage {  // 308 bytes
  std::string appName;
  std::uint32_t appVersionMajor = 0;
  std::uint32_t appVersionMinor = 0;
  std::uint32_t appBuildMajor = 0;
  std::uint32_t appBuildMinor = 0;
  std::uint32_t simConnectVersionMajor = 10;
  std::uint32_t simConnectVersionMinor = 0;
  std::uint32_t simConnectBuildMajor = 61259;
  std::uint32_t simConnectBuildMinor = 0;
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;
  bool operator==(const OpenMessage&) const = default;
};

struct QuitMessage {  // 12 bytes
  bool operator==(const QuitMessage&) const = default;
};

struct EventMessage {                   // 24 bytes
  std::uint32_t groupId = 0xFFFFFFFFu;  // 0xFFFFFFFF = no group
  std::uint32_t eventId = 0;
  std::uint32_t data = 0;
  bool operator==(const EventMessage&) const = default;
};

// 40 bytes + data. Tagged data (flag 0x2) is defineCount items of a datum id
// followed by the value; untagged data is the values in definition order.
struct SimObjectDataMessage {
  std::uint32_t requestId = 0;
  std::uint32_t objectId = 0;
  std::uint32_t defineId = 0;
  std::uint32_t flags = 0;
  std::uint32_t entryNumber = 1;
  std::uint32_t outOf = 1;
  std::uint32_t defineCount = 0;  // datums, not bytes
  Bytes data;
  bool operator==(const SimObjectDataMessage&) const = default;
};

struct SystemStateMessage {  // 284 bytes
  std::uint32_t requestId = 0;
  std::uint32_t integer = 0;
  float floatValue = 0.0f;
  std::string text;  // 260-byte field
  bool operator==(const SystemStateMessage&) const = default;
};

// Any other kind: the bytes after the 12-byte header, kept as they are.
struct OtherMessage {
  std::uint32_t id = 0;
  Bytes body;
  bool operator==(const OtherMessage&) const = default;
};

using ServerMessage = std::variant<ExceptionMessage, OpenMessage, QuitMessage, EventMessage, SimObjectDataMessage,
                                   SystemStateMessage, OtherMessage>;

// The complete message, header included. SimObjectDataMessage is written with
// dwID 8; OtherMessage with its own id. A message that would exceed
// kMaxMessageSize has its variable part cut to fit.
Bytes EncodeMessage(const ServerMessage& message, std::uint32_t version = kProtocolVersion);

// Fixed part a message of this kind needs, header included; 12 for kinds
// whose layout we do not read.
std::size_t MinimumMessageSize(std::uint32_t id);

// True when `message` is one well-formed message: at least 12 bytes, size field
// equal to the view's length and within kMaxMessageSize, and at least
// MinimumMessageSize of its kind. Larger than the minimum is allowed.
bool CheckMessage(ByteView message);

// Reads one whole message; nullopt when CheckMessage fails. Kinds other than
// those above come back as OtherMessage (dwID 9 too).
std::optional<ServerMessage> DecodeMessage(ByteView message);

// ---------------------------------------------------------------------------
// Stream framing

// Cuts whole packets (client -> server) or messages (server -> client) from a
// byte stream. A size field below the header size (16 or 12), above
// kMaxMessageSize, or (server messages) below its kind's minimum is a protocol
// error: the framer stops for good and the connection should be dropped.
class MessageFramer {
 public:
  enum class Direction { ClientToServer, ServerToClient };
  enum class Status { Message, NeedMore, Error };

  explicit MessageFramer(Direction direction);

  // Adds received bytes. Call Next until it stops returning Message before the
  // next Append, so that at most one partial message stays buffered.
  void Append(ByteView bytes);

  // Message: `out` views the next whole message (valid until the next Append
  // or Next). NeedMore: wait for more bytes. Error: the stream is broken.
  Status Next(ByteView& out);

  bool Failed() const { return failed_; }
  // Bytes held that are not yet part of a returned message.
  std::size_t Pending() const { return buffer_.size() - start_; }

 private:
  Direction direction_;
  Bytes buffer_;
  std::size_t start_ = 0;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Field helpers, also for readers of tagged data

// Little-endian reads; the caller guarantees offset + 4 <= bytes.size().
std::uint32_t ReadU32(ByteView bytes, std::size_t offset);
float ReadF32(ByteView bytes, std::size_t offset);
// A fixed string field: the text up to the first NUL, or the whole field.
std::string ReadFixedString(ByteView bytes, std::size_t offset, std::size_t fieldSize);

}  // namespace simconnect::wire

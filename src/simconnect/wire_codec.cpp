/*
 * Turns client packets and server messages into little-endian byte frames and back. Writer appends
 * fields in order, and Finish patches the total length into the first dword, which each encoder
 * reserves with a zero. A packet starts with four dwords (size, protocol, marker plus function,
 * packet id); a message starts with three (size, version, id). Decoders first check the frame
 * length and the per-type size. Only then does Reader read at offsets that are known to be in
 * range, since it does no bounds checks of its own. MessageFramer cuts a byte stream into whole
 * frames using their leading size dword.
 */
#include "simconnect/wire_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace simconnect::wire {
namespace {

// Appends little-endian fields to a packet or message under construction.
class Writer {
 public:
  explicit Writer(std::size_t reserve) { bytes_.reserve(reserve); }

  // Least significant byte first. For example, 0x01020304 is written as 04 03 02 01.
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Writes the float's IEEE bit pattern unchanged, so F32 on the Reader side restores the exact
  // value.
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Byte(std::uint8_t v) { bytes_.push_back(v); }
  // At most fieldSize - 1 characters, up to an embedded NUL, then zero fill.
  void FixedString(const std::string& text, std::size_t fieldSize) {
    // Always writes exactly fieldSize bytes, at least one of them zero. For fieldSize 4: "ABC"
    // becomes ABC plus one zero, "ABCDE" becomes ABC plus one zero, and "A\0B" becomes A plus
    // three zeros, because strlen stops at the embedded NUL.
    const std::size_t length = std::min({text.size(), fieldSize - 1, std::strlen(text.c_str())});
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    bytes_.insert(bytes_.end(), fieldSize - length, 0);
  }
  void Raw(ByteView data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

  // Writes the final length into the first dword.
  Bytes Finish() {
    // This relies on the caller having written a placeholder dword first, as EncodePacket and
    // EncodeMessage both do. Moving out leaves the Writer without its bytes, so Finish is the last
    // call made on it.
    const auto size = static_cast<std::uint32_t>(bytes_.size());
    for (int i = 0; i < 4; ++i) bytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
};

// Reads fields in order from a view whose length has already been checked.
class Reader {
 public:
  // There is no bounds checking here; the callers guarantee that every field read lies within
  // `bytes`.
  Reader(ByteView bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}
  std::uint32_t U32() {
    const auto v = ReadU32(bytes_, offset_);
    offset_ += 4;
    return v;
  }
  float F32() {
    const auto v = ReadF32(bytes_, offset_);
    offset_ += 4;
    return v;
  }
  std::string FixedString(std::size_t fieldSize) {
    auto s = ReadFixedString(bytes_, offset_, fieldSize);
    offset_ += fieldSize;
    return s;
  }
  void Skip(std::size_t n) { offset_ += n; }
  // Copies everything from the current offset to the end. This is used for the variable-length
  // blocks at the tail of Text, SetData and SimObjectData.
  Bytes Rest() { return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), bytes_.end()); }
  Bytes Take(std::size_t n) {
    Bytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + n));
    offset_ += n;
    return out;
  }

 private:
  ByteView bytes_;
  std::size_t offset_;
};

// Used only in discarded branches, where clang counts it unused.
template <class>
[[maybe_unused]] inline constexpr bool kAlwaysFalse = false;

// Fixed packet sizes; Text is 32 plus its data.
std::size_t FixedPacketSize(FunctionId id) {
  // Each size is the 16-byte header that EncodePacket writes plus the payload that WritePayload
  // writes. For example, ClearDataDefinition is 16 + 4 = 20, RequestDataOnSimObject is 16 + 8 × 4
  // = 48, and Text is 16 + 4 × 4 = 32 before its data.
  switch (id) {
    case FunctionId::Open:
      return 296;
    case FunctionId::MapClientEventToSimEvent:
      return 276;
    case FunctionId::TransmitClientEvent:
      return 36;
    case FunctionId::AddToDataDefinition:
      return 544;
    case FunctionId::ClearDataDefinition:
      return 20;
    case FunctionId::RequestDataOnSimObject:
      return 48;
    case FunctionId::SubscribeToSystemEvent:
      return 276;
    case FunctionId::UnsubscribeFromSystemEvent:
      return 20;
    case FunctionId::MenuAddItem:
      return 280;
    case FunctionId::MenuDeleteItem:
      return 20;
    case FunctionId::MenuAddSubItem:
      return 284;
    case FunctionId::MenuDeleteSubItem:
      return 24;
    case FunctionId::RequestSystemState:
      return 276;
    case FunctionId::Text:
      return 32;
    case FunctionId::SetDataOnSimObject:
      return 36;
  }
  // Reached only for values outside the enum's cases, which DecodePacket filters out first with
  // IsKnownFunction.
  return 0;
}

bool IsKnownFunction(std::uint32_t id) {
  // Any 32-bit value can be cast to FunctionId; only the listed cases count as known. This list
  // must stay in step with FixedPacketSize and ReadPayload.
  switch (static_cast<FunctionId>(id)) {
    case FunctionId::Open:
    case FunctionId::MapClientEventToSimEvent:
    case FunctionId::TransmitClientEvent:
    case FunctionId::AddToDataDefinition:
    case FunctionId::ClearDataDefinition:
    case FunctionId::RequestDataOnSimObject:
    case FunctionId::SubscribeToSystemEvent:
    case FunctionId::UnsubscribeFromSystemEvent:
    case FunctionId::MenuAddItem:
    case FunctionId::MenuDeleteItem:
    case FunctionId::MenuAddSubItem:
    case FunctionId::MenuDeleteSubItem:
    case FunctionId::RequestSystemState:
    case FunctionId::Text:
    case FunctionId::SetDataOnSimObject:
      return true;
  }
  return false;
}

// The field order here defines the wire layout. ReadPayload reads the same order back, and
// FixedPacketSize must equal the bytes written.
void WritePayload(Writer& w, const ClientPacket& packet) {
  std::visit(
      [&w](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, OpenPacket>) {
          w.FixedString(p.appName, kNameFieldSize);
          // A zero dword and then a zero byte follow the name. ReadPayload skips exactly these 5
          // bytes.
          w.U32(0);
          w.Byte(0x00);
          // The alias is padded or cut to 3 bytes. For example, "HK" is written as 'H', 'K', 0.
          for (std::size_t i = 0; i < 3; ++i) w.Byte(i < p.alias.size() ? static_cast<std::uint8_t>(p.alias[i]) : 0);
          w.U32(p.versionMajor);
          w.U32(p.versionMinor);
          w.U32(p.buildMajor);
          w.U32(p.buildMinor);
        } else if constexpr (std::is_same_v<T, MapClientEventToSimEventPacket>) {  // NOLINT(bugprone-branch-clone)
          w.U32(p.eventId);
          w.FixedString(p.eventName, kNameFieldSize);
        } else if constexpr (std::is_same_v<T, TransmitClientEventPacket>) {
          w.U32(p.objectId);
          w.U32(p.eventId);
          w.U32(p.data);
          w.U32(p.groupId);
          w.U32(p.flags);
        } else if constexpr (std::is_same_v<T, AddToDataDefinitionPacket>) {
          w.U32(p.defineId);
          w.FixedString(p.datumName, kNameFieldSize);
          w.FixedString(p.unitsName, kNameFieldSize);
          w.U32(p.datumType);
          w.F32(p.epsilon);
          w.U32(p.datumId);
        } else if constexpr (std::is_same_v<T, ClearDataDefinitionPacket>) {
          w.U32(p.defineId);
        } else if constexpr (std::is_same_v<T, RequestDataOnSimObjectPacket>) {
          w.U32(p.requestId);
          w.U32(p.defineId);
          w.U32(p.objectId);
          w.U32(p.period);
          w.U32(p.flags);
          w.U32(p.origin);
          w.U32(p.interval);
          w.U32(p.limit);
        } else if constexpr (std::is_same_v<T, SubscribeToSystemEventPacket>) {
          w.U32(p.eventId);
          w.FixedString(p.eventName, kNameFieldSize);
        } else if constexpr (std::is_same_v<T, UnsubscribeFromSystemEventPacket>) {
          w.U32(p.eventId);
        } else if constexpr (std::is_same_v<T, MenuAddItemPacket>) {
          w.FixedString(p.text, kNameFieldSize);
          w.U32(p.menuEventId);
          w.U32(p.data);
        } else if constexpr (std::is_same_v<T, MenuDeleteItemPacket>) {
          w.U32(p.menuEventId);
        } else if constexpr (std::is_same_v<T, MenuAddSubItemPacket>) {
          w.U32(p.menuEventId);
          w.FixedString(p.text, kNameFieldSize);
          w.U32(p.subMenuEventId);
          w.U32(p.data);
        } else if constexpr (std::is_same_v<T, MenuDeleteSubItemPacket>) {
          w.U32(p.menuEventId);
          w.U32(p.subMenuEventId);
        } else if constexpr (std::is_same_v<T, RequestSystemStatePacket>) {
          w.U32(p.requestId);
          w.FixedString(p.stateName, kNameFieldSize);
        } else if constexpr (std::is_same_v<T, TextPacket>) {
          // The data is clipped to kMaxTextDataSize, and the clipped length is what goes into the
          // byte count. That keeps the count equal to the trailing bytes, which DecodePacket
          // checks.
          const std::size_t length = std::min(p.data.size(), kMaxTextDataSize);
          w.U32(p.textType);
          w.F32(p.timeSeconds);
          w.U32(p.eventId);
          w.U32(static_cast<std::uint32_t>(length));
          w.Raw(ByteView(p.data.data(), length));
        } else if constexpr (std::is_same_v<T, SetDataOnSimObjectPacket>) {
          // The same clipping applies here. arrayCount is written as given, independent of the
          // clipped length.
          const std::size_t length = std::min(p.data.size(), kMaxSetDataSize);
          w.U32(p.defineId);
          w.U32(p.objectId);
          w.U32(p.flags);
          w.U32(p.arrayCount);
          w.U32(static_cast<std::uint32_t>(length));
          w.Raw(ByteView(p.data.data(), length));
        } else {
          // Fails at compile time only if a ClientPacket alternative has no branch, so adding a
          // packet type without an encoder cannot build.
          static_assert(kAlwaysFalse<T>, "packet without an encoder");
        }
      },
      packet);
}

// Reads the payload of a packet whose header and size were checked.
ClientPacket ReadPayload(FunctionId id, ByteView bytes) {
  // Reading starts right after the packet header, which DecodePacket has already parsed.
  Reader r(bytes, kPacketHeaderSize);
  switch (id) {
    case FunctionId::Open: {
      OpenPacket p;
      p.appName = r.FixedString(kNameFieldSize);
      r.Skip(5);  // zero dword and zero byte
      // Reading the 3 alias bytes as a fixed string stops at the first zero. 'H', 'K', 0 gives
      // "HK".
      p.alias = r.FixedString(3);
      p.versionMajor = r.U32();
      p.versionMinor = r.U32();
      p.buildMajor = r.U32();
      p.buildMinor = r.U32();
      return p;
    }
    case FunctionId::MapClientEventToSimEvent: {
      MapClientEventToSimEventPacket p;
      p.eventId = r.U32();
      p.eventName = r.FixedString(kNameFieldSize);
      return p;
    }
    case FunctionId::TransmitClientEvent: {
      TransmitClientEventPacket p;
      p.objectId = r.U32();
      p.eventId = r.U32();
      p.data = r.U32();
      p.groupId = r.U32();
      p.flags = r.U32();
      return p;
    }
    case FunctionId::AddToDataDefinition: {
      AddToDataDefinitionPacket p;
      p.defineId = r.U32();
      p.datumName = r.FixedString(kNameFieldSize);
      p.unitsName = r.FixedString(kNameFieldSize);
      p.datumType = r.U32();
      p.epsilon = r.F32();
      p.datumId = r.U32();
      return p;
    }
    case FunctionId::ClearDataDefinition:
      return ClearDataDefinitionPacket{r.U32()};
    case FunctionId::RequestDataOnSimObject: {
      RequestDataOnSimObjectPacket p;
      p.requestId = r.U32();
      p.defineId = r.U32();
      p.objectId = r.U32();
      p.period = r.U32();
      p.flags = r.U32();
      p.origin = r.U32();
      p.interval = r.U32();
      p.limit = r.U32();
      return p;
    }
    case FunctionId::SubscribeToSystemEvent: {
      SubscribeToSystemEventPacket p;
      p.eventId = r.U32();
      p.eventName = r.FixedString(kNameFieldSize);
      return p;
    }
    case FunctionId::UnsubscribeFromSystemEvent:
      return UnsubscribeFromSystemEventPacket{r.U32()};
    case FunctionId::MenuAddItem: {
      MenuAddItemPacket p;
      p.text = r.FixedString(kNameFieldSize);
      p.menuEventId = r.U32();
      p.data = r.U32();
      return p;
    }
    case FunctionId::MenuDeleteItem:
      return MenuDeleteItemPacket{r.U32()};
    case FunctionId::MenuAddSubItem: {
      MenuAddSubItemPacket p;
      p.menuEventId = r.U32();
      p.text = r.FixedString(kNameFieldSize);
      p.subMenuEventId = r.U32();
      p.data = r.U32();
      return p;
    }
    case FunctionId::MenuDeleteSubItem: {
      MenuDeleteSubItemPacket p;
      p.menuEventId = r.U32();
      p.subMenuEventId = r.U32();
      return p;
    }
    case FunctionId::RequestSystemState: {
      RequestSystemStatePacket p;
      p.requestId = r.U32();
      p.stateName = r.FixedString(kNameFieldSize);
      return p;
    }
    case FunctionId::Text: {
      TextPacket p;
      p.textType = r.U32();
      p.timeSeconds = r.F32();
      p.eventId = r.U32();
      r.Skip(4);  // byte count, already checked against the size
      p.data = r.Rest();
      return p;
    }
    case FunctionId::SetDataOnSimObject: {
      SetDataOnSimObjectPacket p;
      p.defineId = r.U32();
      p.objectId = r.U32();
      p.flags = r.U32();
      p.arrayCount = r.U32();
      r.Skip(4);  // byte count, already checked against the size
      p.data = r.Rest();
      return p;
    }
  }
  // Callers pass only ids accepted by IsKnownFunction, so this fallback is not reached from
  // DecodePacket.
  return ClientPacket{};  // not reached: callers pass known ids only
}

// The field order must match DecodeMessage, which reads each known message back in the same order.
void WriteMessageBody(Writer& w, const ServerMessage& message) {
  std::visit(
      [&w](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ExceptionMessage>) {
          w.U32(m.exception);
          w.U32(m.sendId);
          w.U32(m.index);
        } else if constexpr (std::is_same_v<T, OpenMessage>) {
          w.FixedString(m.appName, kNameFieldSize);
          w.U32(m.appVersionMajor);
          w.U32(m.appVersionMinor);
          w.U32(m.appBuildMajor);
          w.U32(m.appBuildMinor);
          w.U32(m.simConnectVersionMajor);
          w.U32(m.simConnectVersionMinor);
          w.U32(m.simConnectBuildMajor);
          w.U32(m.simConnectBuildMinor);
          w.U32(m.reserved1);
          w.U32(m.reserved2);
        } else if constexpr (std::is_same_v<T, QuitMessage>) {
        } else if constexpr (std::is_same_v<T, EventMessage>) {
          w.U32(m.groupId);
          w.U32(m.eventId);
          w.U32(m.data);
        } else if constexpr (std::is_same_v<T, SimObjectDataMessage>) {
          w.U32(m.requestId);
          w.U32(m.objectId);
          w.U32(m.defineId);
          w.U32(m.flags);
          w.U32(m.entryNumber);
          w.U32(m.outOf);
          w.U32(m.defineCount);
          // 40 is the 12-byte message header plus seven dwords. Capping the data at
          // kMaxMessageSize − 40 keeps the whole message within kMaxMessageSize.
          w.Raw(ByteView(m.data.data(), std::min(m.data.size(), kMaxMessageSize - 40)));
        } else if constexpr (std::is_same_v<T, SystemStateMessage>) {
          w.U32(m.requestId);
          w.U32(m.integer);
          w.F32(m.floatValue);
          w.FixedString(m.text, kPathFieldSize);
        } else if constexpr (std::is_same_v<T, OtherMessage>) {
          // The raw body is capped the same way, so that header plus body never exceeds
          // kMaxMessageSize.
          w.Raw(ByteView(m.body.data(), std::min(m.body.size(), kMaxMessageSize - kMessageHeaderSize)));
        } else {
          static_assert(kAlwaysFalse<T>, "message without an encoder");
        }
      },
      message);
}

// An OtherMessage carries the id it was decoded with, so re-encoding it keeps that id.
std::uint32_t MessageIdOf(const ServerMessage& message) {
  return std::visit(
      [](const auto& m) -> std::uint32_t {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ExceptionMessage>)
          return 1;
        else if constexpr (std::is_same_v<T, OpenMessage>)
          return 2;
        else if constexpr (std::is_same_v<T, QuitMessage>)
          return 3;
        else if constexpr (std::is_same_v<T, EventMessage>)
          return 4;
        else if constexpr (std::is_same_v<T, SimObjectDataMessage>)
          return 8;
        else if constexpr (std::is_same_v<T, SystemStateMessage>)
          return 15;
        else
          return m.id;
      },
      message);
}

}  // namespace

// The caller guarantees offset + 4 ≤ bytes.size(); the function itself checks nothing.
std::uint32_t ReadU32(ByteView bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

float ReadF32(ByteView bytes, std::size_t offset) { return std::bit_cast<float>(ReadU32(bytes, offset)); }

// The search for a NUL is limited to fieldSize bytes. A field with no zero becomes all fieldSize
// characters, and one starting with zero becomes "".
std::string ReadFixedString(ByteView bytes, std::size_t offset, std::size_t fieldSize) {
  const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
  const auto* nul = static_cast<const char*>(std::memchr(begin, 0, fieldSize));
  return std::string(begin, nul ? nul : begin + fieldSize);
}

// A protocol not in the table yields nullopt.
std::optional<OpenPacket> OpenPacketFor(std::uint32_t protocol, const std::string& appName) {
  struct Values {
    std::uint32_t protocol;
    const char* alias;
    std::uint32_t versionMajor, versionMinor, buildMajor, buildMinor;
  };
  // What each release of the client library puts in its Open packet.
  static constexpr Values kValues[] = {
      {2, "XSF", 0, 0, 60905, 0}, {3, "XSF", 10, 0, 61355, 0},   {4, "XSF", 10, 0, 61259, 0},
      {5, "HK", 11, 0, 62651, 3}, {6, "RS", 12, 2, 282174, 999},
  };
  for (const Values& v : kValues) {
    if (v.protocol == protocol)
      return OpenPacket{appName, v.versionMajor, v.versionMinor, v.buildMajor, v.buildMinor, v.alias};
  }
  return std::nullopt;
}

// Maps the variant's active index to its function id, so the order of kByIndex must match the
// order of the ClientPacket alternatives. The static_assert checks only that the counts agree, not
// the order.
FunctionId FunctionOf(const ClientPacket& packet) {
  static constexpr FunctionId kByIndex[] = {
      FunctionId::Open,
      FunctionId::MapClientEventToSimEvent,
      FunctionId::TransmitClientEvent,
      FunctionId::AddToDataDefinition,
      FunctionId::ClearDataDefinition,
      FunctionId::RequestDataOnSimObject,
      FunctionId::SubscribeToSystemEvent,
      FunctionId::UnsubscribeFromSystemEvent,
      FunctionId::MenuAddItem,
      FunctionId::MenuDeleteItem,
      FunctionId::MenuAddSubItem,
      FunctionId::MenuDeleteSubItem,
      FunctionId::RequestSystemState,
      FunctionId::Text,
      FunctionId::SetDataOnSimObject,
  };
  static_assert(std::size(kByIndex) == std::variant_size_v<ClientPacket>);
  return kByIndex[packet.index()];
}

Bytes EncodePacket(const ClientPacket& packet, std::uint32_t packetId, std::uint32_t protocol) {
  const FunctionId function = FunctionOf(packet);
  // FixedPacketSize is used only as a reserve hint. Text and SetData grow past it by their data.
  Writer w(FixedPacketSize(function));
  w.U32(0);  // size, filled in by Finish
  w.U32(protocol);
  w.U32(kPacketTypeMarker | static_cast<std::uint32_t>(function));
  w.U32(packetId);
  WritePayload(w, packet);
  return w.Finish();
}

// Each early return leaves result.error at its initial value and no packet.
DecodedPacket DecodePacket(ByteView bytes) {
  DecodedPacket result;
  // A view shorter than the header cannot hold the four header dwords read next, so it is rejected
  // before any read.
  if (bytes.size() < kPacketHeaderSize || bytes.size() > kMaxMessageSize) return result;
  result.header.size = ReadU32(bytes, 0);
  result.header.protocol = ReadU32(bytes, 4);
  result.header.type = ReadU32(bytes, 8);
  result.header.packetId = ReadU32(bytes, 12);
  // The declared size must equal the view's length exactly, so a frame must arrive whole, as
  // MessageFramer delivers it.
  if (result.header.size != bytes.size()) return result;

  const std::uint32_t function = result.header.Function();
  if (!IsKnownFunction(function)) {
    result.error = PacketError::UnknownFunction;
    return result;
  }
  const auto id = static_cast<FunctionId>(function);
  const std::size_t fixed = FixedPacketSize(id);
  // Text and SetDataOnSimObject carry a block whose length is their last
  // fixed field.
  bool sizeFits = bytes.size() == fixed;
  if (id == FunctionId::Text || id == FunctionId::SetDataOnSimObject) {
    // Example: a Text packet with 5 data bytes is 37 bytes long, and the dword at 32 − 4 = 28 must
    // read 5. Because the size >= fixed test comes first, both the subtraction and the read at
    // fixed − 4 stay in range.
    sizeFits = bytes.size() >= fixed && ReadU32(bytes, fixed - 4) == bytes.size() - fixed;
  }
  if (!sizeFits) {
    result.error = PacketError::SizeMismatch;
    return result;
  }
  result.error = PacketError::None;
  // ReadPayload does not check bounds, so it runs only after both the function and the size checks
  // have passed.
  result.packet = ReadPayload(id, bytes);
  return result;
}

Bytes EncodeMessage(const ServerMessage& message, std::uint32_t version) {
  // 64 is only a capacity hint; larger messages simply grow the buffer.
  Writer w(64);
  w.U32(0);  // size, filled in by Finish
  w.U32(version);
  w.U32(MessageIdOf(message));
  WriteMessageBody(w, message);
  return w.Finish();
}

// Each minimum is the 12-byte header plus the fixed fields. For example, Event is 12 + 3 × 4 = 24,
// Quit is just 12, and SimObjectData is 12 + 7 × 4 = 40; the ByType id shares that minimum.
// Unknown ids need only the header.
std::size_t MinimumMessageSize(std::uint32_t id) {
  switch (static_cast<MessageId>(id)) {
    case MessageId::Exception:
      return 24;
    case MessageId::Open:
      return 308;
    case MessageId::Quit:
      return 12;
    case MessageId::Event:
      return 24;
    case MessageId::SimObjectData:
    case MessageId::SimObjectDataByType:
      return 40;
    case MessageId::SystemState:
      return 284;
  }
  return kMessageHeaderSize;
}

bool CheckMessage(ByteView message) {
  if (message.size() < kMessageHeaderSize || message.size() > kMaxMessageSize) return false;
  if (ReadU32(message, 0) != message.size()) return false;
  // Unknown ids pass this check with any size that holds a header.
  return message.size() >= MinimumMessageSize(ReadU32(message, 8));
}

std::optional<ServerMessage> DecodeMessage(ByteView message) {
  // Only after CheckMessage has passed can every fixed field read below stay within the view.
  if (!CheckMessage(message)) return std::nullopt;
  const std::uint32_t id = ReadU32(message, 8);
  Reader r(message, kMessageHeaderSize);
  switch (static_cast<MessageId>(id)) {
    case MessageId::Exception: {
      ExceptionMessage m;
      m.exception = r.U32();
      m.sendId = r.U32();
      m.index = r.U32();
      return m;
    }
    case MessageId::Open: {
      OpenMessage m;
      m.appName = r.FixedString(kNameFieldSize);
      m.appVersionMajor = r.U32();
      m.appVersionMinor = r.U32();
      m.appBuildMajor = r.U32();
      m.appBuildMinor = r.U32();
      m.simConnectVersionMajor = r.U32();
      m.simConnectVersionMinor = r.U32();
      m.simConnectBuildMajor = r.U32();
      m.simConnectBuildMinor = r.U32();
      m.reserved1 = r.U32();
      m.reserved2 = r.U32();
      return m;
    }
    case MessageId::Quit:
      return QuitMessage{};
    case MessageId::Event: {
      EventMessage m;
      m.groupId = r.U32();
      m.eventId = r.U32();
      m.data = r.U32();
      return m;
    }
    case MessageId::SimObjectData: {
      SimObjectDataMessage m;
      m.requestId = r.U32();
      m.objectId = r.U32();
      m.defineId = r.U32();
      m.flags = r.U32();
      m.entryNumber = r.U32();
      m.outOf = r.U32();
      m.defineCount = r.U32();
      // Everything past the 40 fixed bytes is the data block; it may be empty.
      m.data = r.Rest();
      return m;
    }
    case MessageId::SystemState: {
      SystemStateMessage m;
      m.requestId = r.U32();
      m.integer = r.U32();
      m.floatValue = r.F32();
      m.text = r.FixedString(kPathFieldSize);
      return m;
    }
    // Although it has a size minimum, this id is not decoded into its own type; it falls through
    // to OtherMessage with the raw body.
    case MessageId::SimObjectDataByType:
      break;
  }
  // Any other id is kept as its id and raw body, so callers can still see messages this code does
  // not parse.
  return OtherMessage{id, r.Rest()};
}

MessageFramer::MessageFramer(Direction direction) : direction_(direction) {}

// Once failed_ is set, new bytes are ignored.
void MessageFramer::Append(ByteView bytes) {
  if (failed_) return;
  // Drop what earlier calls returned so the buffer holds one partial message.
  if (start_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

MessageFramer::Status MessageFramer::Next(ByteView& out) {
  if (failed_) return Status::Error;
  const ByteView pending(buffer_.data() + start_, buffer_.size() - start_);
  // Fewer than 4 bytes cannot yet hold the size dword.
  if (pending.size() < 4) return Status::NeedMore;

  const std::uint32_t size = ReadU32(pending, 0);
  const std::size_t headerSize = direction_ == Direction::ClientToServer ? kPacketHeaderSize : kMessageHeaderSize;
  // A size outside the header-to-maximum range cannot be resynchronised. failed_ is sticky, so
  // from here on every call returns Error.
  if (size < headerSize || size > kMaxMessageSize) {
    failed_ = true;
    return Status::Error;
  }
  // Once the message id is visible, a size below that id's minimum is rejected at once, without
  // waiting for the rest of the message.
  if (direction_ == Direction::ServerToClient && pending.size() >= kMessageHeaderSize &&
      size < MinimumMessageSize(ReadU32(pending, 8))) {
    failed_ = true;
    return Status::Error;
  }
  if (pending.size() < size) return Status::NeedMore;

  // The view points into buffer_. start_ advances past it, so the next call looks at the following
  // frame.
  out = pending.first(size);
  start_ += size;
  return Status::Message;
}

}  // namespace simconnect::wire

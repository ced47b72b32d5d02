/*
 * Decodes and encodes the five client packets for notification groups and system event states,
 * which the shared wire codec does not decode. SizeOf gives the whole-packet length for each
 * function, and a zero from it also marks a function as not handled here. DecodeExtraPacket reads
 * the function from the header, checks the length, then reads the body words that follow the
 * 16-byte header. EncodeExtraPacket works the other way: FieldsOf flattens a variant into its
 * function and body words, and PutU32 writes the header and then the body, low byte first.
 */
#include "extra_packets.h"

#include <type_traits>
#include <vector>

namespace zelsim {
namespace {

using simconnect::wire::ReadU32;

// Each size includes the 16-byte header plus four bytes per body word, so two words give 24, three
// give 28 and one gives 20; zero means the function is not one of these.
std::size_t SizeOf(std::uint32_t function) {
  switch (function) {
    case extra_function::kSetSystemEventState:
      return 24;
    case extra_function::kAddClientEventToNotificationGroup:
      return 28;
    case extra_function::kRemoveClientEvent:
    case extra_function::kSetNotificationGroupPriority:
      return 24;
    case extra_function::kClearNotificationGroup:
      return 20;
    default:
      return 0;
  }
}

struct Fields {
  std::uint32_t function;
  std::vector<std::uint32_t> values;
};

// The final else catches ClearNotificationGroupPacket, so this chain, SizeOf and the decoder's
// switch must each gain a case together when ExtraPacket gains an alternative.
Fields FieldsOf(const ExtraPacket& packet) {
  return std::visit(
      [](const auto& p) -> Fields {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, SetSystemEventStatePacket>)
          return {extra_function::kSetSystemEventState, {p.eventId, p.state}};
        else if constexpr (std::is_same_v<T, AddClientEventToNotificationGroupPacket>)
          return {extra_function::kAddClientEventToNotificationGroup, {p.groupId, p.eventId, p.maskable}};
        else if constexpr (std::is_same_v<T, RemoveClientEventPacket>)
          return {extra_function::kRemoveClientEvent, {p.groupId, p.eventId}};
        else if constexpr (std::is_same_v<T, SetNotificationGroupPriorityPacket>)
          return {extra_function::kSetNotificationGroupPriority, {p.groupId, p.priority}};
        else
          return {extra_function::kClearNotificationGroup, {p.groupId}};
      },
      packet);
}

void PutU32(simconnect::wire::Bytes& out, std::uint32_t v) {
  // Writes the least significant byte first, so 0x07 becomes 07 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

ExtraDecode DecodeExtraPacket(simconnect::wire::ByteView packet, std::optional<ExtraPacket>& out) {
  if (packet.size() < simconnect::wire::kPacketHeaderSize) return ExtraDecode::NotOurs;
  // The type word carries the packet marker in its top four bits, and masking them off leaves the
  // function number alone.
  const std::uint32_t function = ReadU32(packet, 8) & 0x0FFFFFFFu;
  const std::size_t size = SizeOf(function);
  if (size == 0) return ExtraDecode::NotOurs;
  // The length is compared with the whole buffer, not the header's size field, so the caller must
  // pass exactly one framed packet.
  if (packet.size() != size) return ExtraDecode::SizeMismatch;
  // Body word i follows the 16-byte header: word 0 is at offset 16 and word 2 at offset 24.
  const auto at = [&](std::size_t i) { return ReadU32(packet, 16 + 4 * i); };
  switch (function) {
    case extra_function::kSetSystemEventState:
      out = SetSystemEventStatePacket{at(0), at(1)};
      break;
    case extra_function::kAddClientEventToNotificationGroup:
      out = AddClientEventToNotificationGroupPacket{at(0), at(1), at(2)};
      break;
    case extra_function::kRemoveClientEvent:
      out = RemoveClientEventPacket{at(0), at(1)};
      break;
    case extra_function::kSetNotificationGroupPriority:
      out = SetNotificationGroupPriorityPacket{at(0), at(1)};
      break;
    // Only kClearNotificationGroup can get here, because SizeOf already sent every unlisted
    // function back as NotOurs.
    default:
      out = ClearNotificationGroupPacket{at(0)};
      break;
  }
  return ExtraDecode::Ok;
}

simconnect::wire::Bytes EncodeExtraPacket(const ExtraPacket& packet, std::uint32_t packetId, std::uint32_t protocol) {
  const Fields fields = FieldsOf(packet);
  simconnect::wire::Bytes out;
  // The size field comes from SizeOf rather than the byte count; the two agree because FieldsOf
  // gives each function exactly as many words as SizeOf counts.
  PutU32(out, static_cast<std::uint32_t>(SizeOf(fields.function)));
  PutU32(out, protocol);
  // The marker is ORed back in so that the decoder's mask and the core's marker check both accept
  // the built packet.
  PutU32(out, simconnect::wire::kPacketTypeMarker | fields.function);
  PutU32(out, packetId);
  for (std::uint32_t v : fields.values) PutU32(out, v);
  return out;
}

}  // namespace zelsim

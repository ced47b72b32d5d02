// Client packets the stand-in understands beyond those of the shared wire
// codec: notification groups and system event states, which add-ons use to
// receive events that other clients transmit.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "simconnect/wire_codec.h"

namespace zelsim {

namespace extra_function {
constexpr std::uint32_t kSetSystemEventState = 0x06;
constexpr std::uint32_t kAddClientEventToNotificationGroup = 0x07;
constexpr std::uint32_t kRemoveClientEvent = 0x08;
constexpr std::uint32_t kSetNotificationGroupPriority = 0x09;
constexpr std::uint32_t kClearNotificationGroup = 0x0A;
}  // namespace extra_function

struct SetSystemEventStatePacket {  // 24 bytes
  std::uint32_t eventId = 0;
  std::uint32_t state = 0;
};
struct AddClientEventToNotificationGroupPacket {  // 28 bytes
  std::uint32_t groupId = 0;
  std::uint32_t eventId = 0;
  std::uint32_t maskable = 0;
};
struct RemoveClientEventPacket {  // 24 bytes
  std::uint32_t groupId = 0;
  std::uint32_t eventId = 0;
};
struct SetNotificationGroupPriorityPacket {  // 24 bytes
  std::uint32_t groupId = 0;
  std::uint32_t priority = 0;
};
struct ClearNotificationGroupPacket {  // 20 bytes
  std::uint32_t groupId = 0;
};

using ExtraPacket =
    std::variant<SetSystemEventStatePacket, AddClientEventToNotificationGroupPacket, RemoveClientEventPacket,
                 SetNotificationGroupPriorityPacket, ClearNotificationGroupPacket>;

enum class ExtraDecode { NotOurs, SizeMismatch, Ok };

// Reads a whole packet (header included) whose function the shared codec does
// not know. `out` is set when the result is Ok.
ExtraDecode DecodeExtraPacket(simconnect::wire::ByteView packet, std::optional<ExtraPacket>& out);

// Builds one, for tests.
simconnect::wire::Bytes EncodeExtraPacket(const ExtraPacket& packet, std::uint32_t packetId,
                                          std::uint32_t protocol = simconnect::wire::kProtocolVersion);

}  // namespace zelsim

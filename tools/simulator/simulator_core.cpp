/*
 * Keeps the state of each client connection and the shared aircraft model, and turns decoded
 * client packets into model changes, replies and exceptions. The network side calls Connect,
 * HandlePacket and Disconnect. HandlePacket checks the header, then passes the packet to Handle
 * or, for functions the shared codec cannot decode, to HandleExtra; each handler either updates
 * the ClientState or answers through Raise. Every outgoing message goes through Send, which picks
 * the header version, and every close goes through CloseClient, which tells the link before the
 * client is forgotten. OnFrame advances time, and the control methods at the end let an operator
 * send events, answer menus and drop clients.
 */
#include "simulator_core.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <type_traits>

#include "extra_packets.h"
#include "text/text.h"
#include "text_util.h"

namespace zelsim {
namespace {

namespace wire = simconnect::wire;
using Clock = std::chrono::steady_clock;

// System events a client may subscribe to. Only the simulation state ones and
// the timers fire here; the others exist so that subscribing to them works.
constexpr std::array<const char*, 24> kSystemEvents{"1sec",
                                                    "4sec",
                                                    "6Hz",
                                                    "AircraftLoaded",
                                                    "Crashed",
                                                    "CrashReset",
                                                    "FlightLoaded",
                                                    "FlightSaved",
                                                    "FlightPlanActivated",
                                                    "FlightPlanDeactivated",
                                                    "Frame",
                                                    "ObjectAdded",
                                                    "ObjectRemoved",
                                                    "Pause",
                                                    "Paused",
                                                    "PauseFrame",
                                                    "PositionChanged",
                                                    "Sim",
                                                    "SimStart",
                                                    "SimStop",
                                                    "Sound",
                                                    "Unpaused",
                                                    "View",
                                                    "WeatherModeChanged"};

// Matches after trimming and ignoring case, and returns the table's own spelling, so " sim"
// subscribes as "Sim" and DeliverSystemEvent can compare names exactly.
std::optional<std::string> CanonicalSystemEvent(std::string_view name) {
  for (const char* known : kSystemEvents) {
    if (text::EqualsNoCase(text::Trim(name), known)) return std::string(known);
  }
  return std::nullopt;
}

// These names only appear in the log, and codes not listed here are logged as "?".
const char* ExceptionName(std::uint32_t code) {
  switch (code) {
    case exception_code::kError:
      return "ERROR";
    case exception_code::kSizeMismatch:
      return "SIZE_MISMATCH";
    case exception_code::kUnrecognizedId:
      return "UNRECOGNIZED_ID";
    case exception_code::kUnopened:
      return "UNOPENED";
    case exception_code::kVersionMismatch:
      return "VERSION_MISMATCH";
    case exception_code::kNameUnrecognized:
      return "NAME_UNRECOGNIZED";
    case exception_code::kEventIdDuplicate:
      return "EVENT_ID_DUPLICATE";
    case exception_code::kTooManyObjects:
      return "TOO_MANY_OBJECTS";
    case exception_code::kInvalidDataType:
      return "INVALID_DATA_TYPE";
    case exception_code::kInvalidEnum:
      return "INVALID_ENUM";
    default:
      return "?";
  }
}

// The version and build an Open packet must carry for its protocol number.
bool OpenMatchesProtocol(std::uint32_t protocol, const wire::OpenPacket& p) {
  // nullopt means the protocol has no known Open layout, which counts as a mismatch.
  const auto expected = wire::OpenPacketFor(protocol, p.appName);
  if (!expected) return false;
  // The first release ignored the version.
  if (protocol == 2) return p.buildMajor == expected->buildMajor && p.buildMinor == expected->buildMinor;
  return p.versionMajor == expected->versionMajor && p.versionMinor == expected->versionMinor &&
         p.buildMajor == expected->buildMajor && p.buildMinor == expected->buildMinor;
}

// Both 0 and kUserAircraftObjectId name the user's aircraft, the only object this core accepts.
bool IsUserAircraft(std::uint32_t objectId) { return objectId == 0 || objectId == kUserAircraftObjectId; }

// Always writes eight hex digits, so 7 becomes 0x00000007.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

// model_ reads persona_.newerAircraft, so persona_ has to be declared before model_ for this
// initialiser to see the moved-in value.
SimulatorCore::SimulatorCore(ClientLink& link, Logger log, Persona persona)
    : link_(link), log_(std::move(log)), persona_(std::move(persona)), model_(persona_.newerAircraft) {}

// --- connections ----------------------------------------------------------

ClientId SimulatorCore::Connect(const std::string& peer) {
  // Ids come from a counter that only grows, so a late call for a dropped client does not reach a
  // newer one.
  const ClientId id = nextClient_++;
  ClientState& c = clients_[id];
  c.id = id;
  c.peer = peer;
  log_("client " + std::to_string(id) + " connected from " + peer);
  return id;
}

void SimulatorCore::Disconnect(ClientId client, const std::string& why) {
  const auto it = clients_.find(client);
  if (it == clients_.end()) return;
  log_("client " + std::to_string(client) + " disconnected: " + why);
  clients_.erase(it);
  // The client is erased first, so SendNotices skips it and notices go only to clients that
  // remain.
  SendNotices(screen_.DropClient(client, Clock::now()));
}

void SimulatorCore::CloseClient(ClientId client, bool abrupt, const std::string& why) {
  // Returns early for a client that is already gone, so a second close does nothing; otherwise the
  // link is closed before the state is erased.
  if (clients_.count(client) == 0) return;
  link_.Close(client, abrupt);
  Disconnect(client, why);
}

void SimulatorCore::RejectStream(ClientId client, const std::string& why) {
  // The close is abrupt and sends no exception, because the stream cannot be framed after bad
  // bytes.
  CloseClient(client, true, "garbage from the client (" + why + ")");
}

// --- sending ----------------------------------------------------------------

void SimulatorCore::Send(const ClientState& client, const wire::ServerMessage& message) {
  // The header version is chosen in this order: the persona's fixed version, then the client's
  // opened protocol, then the codec default; a persona with headerVersion 6 writes 6 to every
  // client, while one with 0 echoes 4 to a protocol-4 client.
  const std::uint32_t version = persona_.headerVersion != 0 ? persona_.headerVersion
                                : client.protocol != 0      ? client.protocol
                                                            : wire::kProtocolVersion;
  link_.Send(client.id, wire::EncodeMessage(message, version));
}

void SimulatorCore::Raise(const ClientState& client, std::uint32_t code, std::uint32_t sendId, std::uint32_t index,
                          const std::string& why) {
  log_("client " + std::to_string(client.id) + ": exception " + std::to_string(code) + " " + ExceptionName(code) +
       " for packet " + std::to_string(sendId) + ", parameter " +
       (index == kUnknownIndex ? std::string("unknown") : std::to_string(index)) + ": " + why);
  // Raising does not close the client, so callers that must also close do that themselves
  // afterwards.
  Send(client, wire::ExceptionMessage{code, sendId, index});
}

void SimulatorCore::SendEvent(const ClientState& client, std::uint32_t eventId, std::uint32_t data) {
  // An event in a notification group reports that group.
  const auto group = client.eventGroups.find(eventId);
  // kNoGroup marks an event that is in no notification group.
  Send(client, wire::EventMessage{group == client.eventGroups.end() ? kNoGroup : group->second, eventId, data});
}

void SimulatorCore::SendNotices(const std::vector<TextNotice>& notices) {
  for (const TextNotice& n : notices) {
    const auto it = clients_.find(n.client);
    // Notices for clients that have gone in the meantime are dropped.
    if (it != clients_.end()) SendEvent(it->second, n.eventId, n.result);
  }
}

void SimulatorCore::DeliverSystemEvent(const std::string& name, std::uint32_t data) {
  for (const auto& [id, c] : clients_) {
    // Clients that have not opened are skipped, and so are subscriptions that SetSystemEventState
    // turned off.
    if (!c.opened) continue;
    for (const auto& [eventId, subscription] : c.subscriptions) {
      if (subscription.on && subscription.name == name) Send(c, wire::EventMessage{kNoGroup, eventId, data});
    }
  }
}

// A client gets one message for each of its own event ids that is both in a group and mapped to
// the same name, ignoring case; the sender is included, and ids that are mapped but not grouped
// get nothing.
void SimulatorCore::DeliverClientEvent(const ClientState& sender, std::uint32_t senderEventId, const std::string& name,
                                       std::uint32_t data) {
  for (const auto& [id, c] : clients_) {
    for (const auto& [eventId, groupId] : c.eventGroups) {
      const auto mapped = c.mappedEvents.find(eventId);
      if (mapped == c.mappedEvents.end()) continue;
      // A private event (no name) only reaches its own client.
      const bool same =
          name.empty() ? (&c == &sender && eventId == senderEventId) : text::EqualsNoCase(mapped->second, name);
      if (same) Send(c, wire::EventMessage{groupId, eventId, data});
    }
  }
}

// --- packets ----------------------------------------------------------------

void SimulatorCore::HandlePacket(ClientId client, wire::ByteView bytes) {
  // Packets for a client that is no longer known, such as bytes read after CloseClient, are
  // ignored.
  const auto it = clients_.find(client);
  if (it == clients_.end()) return;
  ClientState& c = it->second;
  // Every packet is counted, including those rejected below.
  ++c.packets;

  const wire::DecodedPacket decoded = wire::DecodePacket(bytes);
  const wire::PacketHeader& h = decoded.header;
  // A malformed packet ends the connection abruptly and gets no exception.
  if (decoded.error == wire::PacketError::Malformed) return RejectStream(client, "malformed packet");
  // The top four bits must hold the marker; any other value means the stream is out of step.
  if ((h.type & 0xF0000000u) != wire::kPacketTypeMarker) {
    return RejectStream(client, "packet type " + Hex(h.type));
  }
  // Before Open any version a client library has used is understood, so that
  // one this simulator does not take can be told so.
  const bool protocolFits =
      c.opened ? h.protocol == c.protocol : (h.protocol >= 2 && h.protocol <= wire::kNewestProtocolVersion);
  // Once the client has opened, every header must repeat the opened protocol exactly, and any
  // other number ends the connection.
  if (!protocolFits) return RejectStream(client, "protocol " + std::to_string(h.protocol));

  if (decoded.error == wire::PacketError::SizeMismatch) {
    // The size field is what frames the stream; when it is wrong for the call,
    // nothing after it can be trusted.
    Raise(c, exception_code::kSizeMismatch, h.packetId, kUnknownIndex,
          "size " + std::to_string(h.size) + " does not fit function " + Hex(h.Function()));
    // The close is graceful, so the exception just raised is still written before the end of the
    // stream.
    return CloseClient(client, false, "bad size field");
  }
  // Before Open, only a well-formed Open is handled; anything else, including an unknown function,
  // gets UNOPENED and the connection stays up.
  if (!c.opened &&
      (decoded.error != wire::PacketError::None || !std::holds_alternative<wire::OpenPacket>(*decoded.packet))) {
    return Raise(c, exception_code::kUnopened, h.packetId, kUnknownIndex, "request before Open");
  }
  // Only opened clients get this far, so HandleExtra needs no check for Open.
  if (decoded.error == wire::PacketError::UnknownFunction) return HandleExtra(c, h, bytes);
  Handle(c, h, *decoded.packet);
}

// Calls a simulator without texts and menus takes and ignores.
static bool IsTextOrMenuCall(const wire::ClientPacket& packet) {
  return std::holds_alternative<wire::TextPacket>(packet) || std::holds_alternative<wire::MenuAddItemPacket>(packet) ||
         std::holds_alternative<wire::MenuDeleteItemPacket>(packet) ||
         std::holds_alternative<wire::MenuAddSubItemPacket>(packet) ||
         std::holds_alternative<wire::MenuDeleteSubItemPacket>(packet);
}

void SimulatorCore::Handle(ClientState& c, const wire::PacketHeader& h, const wire::ClientPacket& packet) {
  // Ignored calls get no reply and no exception, and ignoredTextCalls makes sure only the first
  // one for each client is logged.
  if (!persona_.showsMenus && IsTextOrMenuCall(packet)) {
    if (c.ignoredTextCalls++ == 0) {
      log_("client " + std::to_string(c.id) + ": texts and menus are ignored, as " + persona_.appName + " does");
    }
    return;
  }
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        // Any alternative without a branch in this chain is accepted without a reply.
        if constexpr (std::is_same_v<T, wire::OpenPacket>) {
          OnOpen(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::MapClientEventToSimEventPacket>) {
          OnMapEvent(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::TransmitClientEventPacket>) {
          OnTransmitEvent(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::AddToDataDefinitionPacket>) {
          OnAddToDefinition(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::ClearDataDefinitionPacket>) {
          // Clearing an unknown definition raises an exception and changes nothing.
          if (!c.definitions.Clear(p.defineId)) {
            Raise(c, exception_code::kUnrecognizedId, h.packetId, 1,
                  "no data definition " + std::to_string(p.defineId));
          }
        } else if constexpr (std::is_same_v<T, wire::RequestDataOnSimObjectPacket>) {
          OnRequestData(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::SubscribeToSystemEventPacket>) {
          OnSubscribe(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::UnsubscribeFromSystemEventPacket>) {
          // erase returns how many entries it removed, so 0 means the id had no subscription.
          if (c.subscriptions.erase(p.eventId) == 0) {
            Raise(c, exception_code::kUnrecognizedId, h.packetId, 1,
                  "no subscription with event id " + std::to_string(p.eventId));
          }
        } else if constexpr (std::is_same_v<T, wire::MenuAddItemPacket>) {
          c.addonMenu.AddItem(p.text, p.menuEventId, p.data);
        } else if constexpr (std::is_same_v<T, wire::MenuDeleteItemPacket>) {
          if (c.addonMenu.DeleteItem(p.menuEventId) != AddonMenu::Result::Ok) {
            Raise(c, exception_code::kUnrecognizedId, h.packetId, 1, "no menu item " + std::to_string(p.menuEventId));
          }
        } else if constexpr (std::is_same_v<T, wire::MenuAddSubItemPacket>) {
          const auto result = c.addonMenu.AddSubItem(p.menuEventId, p.text, p.subMenuEventId, p.data);
          if (result == AddonMenu::Result::UnknownItem) {
            Raise(c, exception_code::kUnrecognizedId, h.packetId, 1, "no menu item " + std::to_string(p.menuEventId));
          } else if (result == AddonMenu::Result::TooManySubItems) {
            // This is raised when the item already has 16 sub-items, the limit named in the
            // message.
            Raise(c, exception_code::kTooManyObjects, h.packetId, 3,
                  "menu item " + std::to_string(p.menuEventId) + " has 16 sub-items");
          }
        } else if constexpr (std::is_same_v<T, wire::MenuDeleteSubItemPacket>) {
          const auto result = c.addonMenu.DeleteSubItem(p.menuEventId, p.subMenuEventId);
          if (result != AddonMenu::Result::Ok) {
            // The parameter index shows which id was wrong: 1 when the item is unknown, 2 when
            // only the sub-item is.
            Raise(c, exception_code::kUnrecognizedId, h.packetId, result == AddonMenu::Result::UnknownItem ? 1 : 2,
                  "no menu sub-item " + std::to_string(p.menuEventId) + "/" + std::to_string(p.subMenuEventId));
          }
        } else if constexpr (std::is_same_v<T, wire::RequestSystemStatePacket>) {
          OnRequestSystemState(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::TextPacket>) {
          OnText(c, h, p);
        } else if constexpr (std::is_same_v<T, wire::SetDataOnSimObjectPacket>) {
          OnSetData(c, h, p);
        }
      },
      packet);
}

// DecodeExtraPacket works on the raw bytes, so it reads the header again itself.
void SimulatorCore::HandleExtra(ClientState& c, const wire::PacketHeader& h, wire::ByteView bytes) {
  std::optional<ExtraPacket> extra;
  switch (DecodeExtraPacket(bytes, extra)) {
    case ExtraDecode::NotOurs:
      // An unknown function gets a general error, but unlike a bad size it leaves the connection
      // open.
      return Raise(c, exception_code::kError, h.packetId, kUnknownIndex,
                   "function " + Hex(h.Function()) + " is not supported by the stand-in");
    case ExtraDecode::SizeMismatch:
      Raise(c, exception_code::kSizeMismatch, h.packetId, kUnknownIndex,
            "size " + std::to_string(h.size) + " does not fit function " + Hex(h.Function()));
      // A bad size is handled as for a known function: the exception is raised, then the
      // connection closes gracefully.
      return CloseClient(c.id, false, "bad size field");
    case ExtraDecode::Ok:
      break;
  }
  const auto unrecognized = [&](std::uint32_t index, const std::string& why) {
    Raise(c, exception_code::kUnrecognizedId, h.packetId, index, why);
  };
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, SetSystemEventStatePacket>) {
          const auto it = c.subscriptions.find(p.eventId);
          if (it == c.subscriptions.end()) return unrecognized(1, "no subscription " + std::to_string(p.eventId));
          // Any nonzero state turns the subscription on; it stays in the map either way, so it can
          // be turned on again later.
          it->second.on = p.state != 0;
        } else if constexpr (std::is_same_v<T, AddClientEventToNotificationGroupPacket>) {
          // An event can only join a group after it has been mapped, and each event id has one
          // group, so adding it again moves it to the new group.
          if (c.mappedEvents.count(p.eventId) == 0)
            return unrecognized(2, "event " + std::to_string(p.eventId) + " is not mapped");
          c.eventGroups[p.eventId] = p.groupId;
        } else if constexpr (std::is_same_v<T, RemoveClientEventPacket>) {
          const auto it = c.eventGroups.find(p.eventId);
          // The group must match, so a remove naming the wrong group fails and leaves the event
          // where it was.
          if (it == c.eventGroups.end() || it->second != p.groupId) {
            return unrecognized(2,
                                "event " + std::to_string(p.eventId) + " is not in group " + std::to_string(p.groupId));
          }
          c.eventGroups.erase(it);
        } else if constexpr (std::is_same_v<T, SetNotificationGroupPriorityPacket>) {
          // A priority is stored for any group id, known or not, and never raises an exception.
          c.groupPriorities[p.groupId] = p.priority;
        } else {
          // Removes every event in the group; clearing an empty or unknown group is not an error.
          std::erase_if(c.eventGroups, [&](const auto& entry) { return entry.second == p.groupId; });
        }
      },
      *extra);
}

void SimulatorCore::OnOpen(ClientState& c, const wire::PacketHeader& h, const wire::OpenPacket& p) {
  if (c.opened) {
    return Raise(c, exception_code::kError, h.packetId, kUnknownIndex, "Open on an open connection");
  }
  // The persona sets the accepted range, so a persona taking 2 to 4 refuses a protocol-5 Open even
  // though HandlePacket let that header through.
  const bool taken = h.protocol >= persona_.oldestProtocol && h.protocol <= persona_.newestProtocol;
  if (!taken || !OpenMatchesProtocol(h.protocol, p)) {
    Raise(c, exception_code::kVersionMismatch, h.packetId, kUnknownIndex,
          "protocol " + std::to_string(h.protocol) + " with version " + std::to_string(p.versionMajor) + "." +
              std::to_string(p.versionMinor) + "." + std::to_string(p.buildMajor) + "." + std::to_string(p.buildMinor));
    // The close is graceful, so VERSION_MISMATCH reaches the client before the end of the stream.
    return CloseClient(c.id, false, "version mismatch");
  }
  c.opened = true;
  // From here on, HandlePacket requires every header to carry this protocol.
  c.protocol = h.protocol;
  c.appName = p.appName;
  log_("client " + std::to_string(c.id) + " opened as " + Quote(c.appName) + " (protocol " +
       std::to_string(c.protocol) + ")");
  wire::OpenMessage reply;
  reply.appName = persona_.appName;
  reply.appVersionMajor = persona_.appVersion[0];
  reply.appVersionMinor = persona_.appVersion[1];
  reply.appBuildMajor = persona_.appVersion[2];
  reply.appBuildMinor = persona_.appVersion[3];
  reply.simConnectVersionMajor = persona_.simConnectVersion[0];
  reply.simConnectVersionMinor = persona_.simConnectVersion[1];
  reply.simConnectBuildMajor = persona_.simConnectVersion[2];
  reply.simConnectBuildMinor = persona_.simConnectVersion[3];
  Send(c, reply);
}

void SimulatorCore::OnMapEvent(ClientState& c, const wire::PacketHeader& h,
                               const wire::MapClientEventToSimEventPacket& p) {
  // A duplicate id is refused rather than remapped, so a mapping lasts as long as the connection.
  if (c.mappedEvents.count(p.eventId) != 0) {
    return Raise(c, exception_code::kEventIdDuplicate, h.packetId, 1,
                 "event id " + std::to_string(p.eventId) + " is already mapped");
  }
  const std::string name(text::Trim(p.eventName));
  // Custom events (with a dot) and private events (no name) need no sim event.
  const bool known = name.empty() || name.find('.') != std::string::npos || model_.IsKnownEvent(name);
  // For example, a name the model does not know raises NAME_UNRECOGNIZED, while "MyAddon.Ping" or
  // an empty name is mapped without any check.
  if (!known) return Raise(c, exception_code::kNameUnrecognized, h.packetId, 2, "unknown event " + Quote(name));
  // The trimmed name is stored, and DeliverClientEvent later compares it ignoring case.
  c.mappedEvents[p.eventId] = name;
}

void SimulatorCore::OnTransmitEvent(ClientState& c, const wire::PacketHeader& h,
                                    const wire::TransmitClientEventPacket& p) {
  const auto mapped = c.mappedEvents.find(p.eventId);
  if (mapped == c.mappedEvents.end()) {
    return Raise(c, exception_code::kUnrecognizedId, h.packetId, 2,
                 "event id " + std::to_string(p.eventId) + " is not mapped");
  }
  const std::string name = mapped->second;
  ReceivedEvent event;
  // Sequence numbers count events from all clients and keep rising after old entries leave the
  // history.
  event.sequence = nextEventSequence_++;
  event.client = c.id;
  event.name = name;
  event.eventId = p.eventId;
  event.data = p.data;
  // Only named events aimed at the user aircraft change the model; other events keep the default
  // result but are still recorded and delivered.
  if (!name.empty() && IsUserAircraft(p.objectId)) event.result = model_.Apply(name, p.data);
  log_("client " + std::to_string(c.id) + " event " + (name.empty() ? "(private)" : name) + " data " +
       std::to_string(p.data) + " (" + Hex(p.data) + ")" +
       (event.result == AircraftModel::EventResult::Ignored ? ", data not accepted" : ""));
  // The history keeps only the newest kEventHistory events, dropping the oldest first.
  events_.push_back(std::move(event));
  while (events_.size() > kEventHistory) events_.pop_front();
  // Delivery comes after the model change, so receivers get the event after its effect has been
  // applied.
  DeliverClientEvent(c, p.eventId, name, p.data);
}

void SimulatorCore::OnAddToDefinition(ClientState& c, const wire::PacketHeader& h,
                                      const wire::AddToDataDefinitionPacket& p) {
  const auto variable = model_.Find(p.datumName);
  if (!variable)
    return Raise(c, exception_code::kNameUnrecognized, h.packetId, 2, "unknown variable " + Quote(p.datumName));
  const auto unit = FindUnit(p.unitsName);
  // The unit must measure the same quantity as the variable, so MHz fits a frequency but BOOL does
  // not.
  if (!unit || unit->quantity != model_.Get(*variable).quantity) {
    return Raise(c, exception_code::kNameUnrecognized, h.packetId, 3,
                 "unit " + Quote(p.unitsName) + " does not fit " + model_.Get(*variable).name);
  }
  if (!IsSupportedDatumType(p.datumType)) {
    return Raise(c, exception_code::kInvalidDataType, h.packetId, 4,
                 "data type " + std::to_string(p.datumType) + " for a number");
  }
  // The fields are checked in packet order, so the first bad field is the one reported.
  c.definitions.Add(p.defineId, Datum{*variable, *unit, p.datumType, p.epsilon, p.datumId});
}

void SimulatorCore::OnRequestData(ClientState& c, const wire::PacketHeader& h,
                                  const wire::RequestDataOnSimObjectPacket& p) {
  if (c.definitions.Find(p.defineId) == nullptr) {
    return Raise(c, exception_code::kUnrecognizedId, h.packetId, 2, "no data definition " + std::to_string(p.defineId));
  }
  if (!IsUserAircraft(p.objectId)) {
    return Raise(c, exception_code::kUnrecognizedId, h.packetId, 3, "no object " + std::to_string(p.objectId));
  }
  // Any period numbered above period::kSecond is refused with INVALID_ENUM.
  if (p.period > period::kSecond) {
    return Raise(c, exception_code::kInvalidEnum, h.packetId, 4, "period " + std::to_string(p.period));
  }
  c.requests.Place(DataRequest{p.requestId, p.defineId, p.objectId, p.period, p.flags, p.origin, p.interval, p.limit});
}

void SimulatorCore::OnSetData(ClientState& c, const wire::PacketHeader& h, const wire::SetDataOnSimObjectPacket& p) {
  const std::vector<Datum>* datums = c.definitions.Find(p.defineId);
  if (datums == nullptr) {
    return Raise(c, exception_code::kUnrecognizedId, h.packetId, 1, "no data definition " + std::to_string(p.defineId));
  }
  if (!IsUserAircraft(p.objectId)) {
    return Raise(c, exception_code::kUnrecognizedId, h.packetId, 2, "no object " + std::to_string(p.objectId));
  }
  // Only a single untagged block is decoded; tagged sets and arrays raise an error.
  if (p.flags != 0 || p.arrayCount != 1) {
    return Raise(c, exception_code::kError, h.packetId, 3, "only one untagged set is supported by the stand-in");
  }
  const auto values = ReadSetData(*datums, wire::ByteView(p.data.data(), p.data.size()));
  // nullopt from ReadSetData means the byte count does not fit the definition, and then nothing is
  // set.
  if (!values) {
    return Raise(c, exception_code::kInvalidDataSize, h.packetId, 6,
                 std::to_string(p.data.size()) + " bytes do not fit data definition " + std::to_string(p.defineId));
  }
  // Values are applied in definition order, and the log reads each value back from the model
  // instead of echoing what the client sent.
  for (const SetValue& value : *values) {
    model_.Set(value.variable, value.baseValue);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.10g", model_.Get(value.variable).value);
    log_("client " + std::to_string(c.id) + " set " + model_.Get(value.variable).name + " to " + shown);
  }
}

void SimulatorCore::OnSubscribe(ClientState& c, const wire::PacketHeader& h,
                                const wire::SubscribeToSystemEventPacket& p) {
  const auto name = CanonicalSystemEvent(p.eventName);
  if (!name)
    return Raise(c, exception_code::kNameUnrecognized, h.packetId, 2, "unknown system event " + Quote(p.eventName));
  // Subscribing again with the same id replaces the name and turns the subscription back on.
  c.subscriptions[p.eventId] = SystemEventSubscription{*name, true};
}

void SimulatorCore::OnRequestSystemState(ClientState& c, const wire::PacketHeader& h,
                                         const wire::RequestSystemStatePacket& p) {
  wire::SystemStateMessage reply;
  reply.requestId = p.requestId;
  const std::string_view state = text::Trim(p.stateName);
  if (text::EqualsNoCase(state, "Sim")) {
    reply.integer = simRunning_ ? 1 : 0;
  } else if (text::EqualsNoCase(state, "DialogMode")) {
    reply.integer = 0;
  } else if (!text::EqualsNoCase(state, "AircraftLoaded") && !text::EqualsNoCase(state, "FlightLoaded") &&
             !text::EqualsNoCase(state, "FlightPlan")) {
    return Raise(c, exception_code::kNameUnrecognized, h.packetId, 2, "unknown system state " + Quote(p.stateName));
  }
  // AircraftLoaded, FlightLoaded and FlightPlan are answered with only the request id set.
  Send(c, reply);
}

void SimulatorCore::OnText(ClientState& c, const wire::PacketHeader& h, const wire::TextPacket& p) {
  if (!IsValidTextType(p.textType)) {
    return Raise(c, exception_code::kInvalidEnum, h.packetId, 1, "text type " + Hex(p.textType));
  }
  const auto notices = screen_.Show(c.id, p.textType, p.timeSeconds, p.eventId, p.data, Clock::now());
  const bool menu = p.textType == text_type::kMenu;
  const auto& queue = menu ? screen_.Menus() : screen_.Texts();
  // Looks for what is now on screen for this client and event id; if nothing is found, the call
  // removed it.
  const auto shown = std::find_if(queue.begin(), queue.end(),
                                  [&](const ScreenText& t) { return t.client == c.id && t.eventId == p.eventId; });
  std::string what =
      "client " + std::to_string(c.id) + " " + TextTypeName(p.textType) + " " + std::to_string(p.eventId);
  if (shown == queue.end()) {
    what += " removed";
  } else if (menu) {
    what += ": " + Quote(shown->title) + " with " + std::to_string(shown->items.size()) + " items";
  } else {
    what += ": " + Quote(shown->text);
  }
  log_(what);
  SendNotices(notices);
}

// --- time -------------------------------------------------------------------

void SimulatorCore::OnFrame() {
  ++frames_;
  // Time is measured in frames only: a second ends every kFramesPerSecond frames.
  const bool secondEnds = frames_ % kFramesPerSecond == 0;
  for (auto& [id, c] : clients_) {
    if (!c.opened) continue;
    // Data requests keep running while the simulation is stopped; only the timer events below
    // depend on simRunning_.
    for (auto& message : c.requests.OnFrame(c.definitions, model_, secondEnds)) Send(c, message);
  }
  if (simRunning_) {
    // This needs kFramesPerSecond to be at least 6 so that the divisor is not zero.
    if (frames_ % (kFramesPerSecond / 6) == 0) DeliverSystemEvent("6Hz", 0);
    if (secondEnds) DeliverSystemEvent("1sec", 0);
    if (frames_ % (std::uint64_t{4} * kFramesPerSecond) == 0) DeliverSystemEvent("4sec", 0);
  }
  // Expired texts send their notices to their owners once per frame.
  SendNotices(screen_.Expire(Clock::now()));
}

// --- control ------------------------------------------------------------------

void SimulatorCore::SetSimRunning(bool running) {
  // SimStart or SimStop is sent on every call, even when nothing changes, but Sim is sent only on
  // a real change, with 1 or 0.
  const bool changed = running != simRunning_;
  simRunning_ = running;
  log_(running ? "simulation started" : "simulation stopped");
  DeliverSystemEvent(running ? "SimStart" : "SimStop", 0);
  if (changed) DeliverSystemEvent("Sim", running ? 1 : 0);
}

// Returns a message for the operator on failure, or nullopt on success.
std::optional<std::string> SimulatorCore::SelectAddon(ClientId client, std::uint32_t eventId) {
  const auto it = clients_.find(client);
  if (it == clients_.end()) return "no client " + std::to_string(client);
  const auto choice = it->second.addonMenu.Choose(eventId);
  if (!choice)
    return "client " + std::to_string(client) + " has no menu entry " + std::to_string(eventId) + " to choose";
  log_("client " + std::to_string(client) + " add-on menu entry " + std::to_string(eventId) + " chosen");
  // The chosen entry's event goes to the client that owns it, tagged with its group if it has one.
  SendEvent(it->second, choice->eventId, choice->data);
  return std::nullopt;
}

std::optional<std::string> SimulatorCore::AnswerMenu(std::size_t item) {
  const auto notices = screen_.Answer(item, Clock::now());
  if (!notices) {
    // Looks at the screen afterwards to tell which way Answer failed.
    return screen_.Menus().empty() ? "no menu on screen" : "the menu has no item " + std::to_string(item);
  }
  log_("menu answered with item " + std::to_string(item));
  SendNotices(*notices);
  return std::nullopt;
}

std::optional<std::string> SimulatorCore::RemoveMenu() {
  const auto notices = screen_.RemoveMenu(Clock::now());
  if (!notices) return "no menu on screen";
  log_("menu removed");
  SendNotices(*notices);
  return std::nullopt;
}

std::optional<std::string> SimulatorCore::TimeOutMenu() {
  const auto notices = screen_.TimeOutMenu(Clock::now());
  if (!notices) return "no menu on screen";
  log_("menu timed out");
  SendNotices(*notices);
  return std::nullopt;
}

std::size_t SimulatorCore::SendQuit(std::optional<ClientId> client) {
  // The targets are collected first because CloseClient erases from clients_ during the loop.
  std::vector<ClientId> targets;
  for (const auto& [id, c] : clients_) {
    if (!client || *client == id) targets.push_back(id);
  }
  for (ClientId id : targets) {
    // Quit is queued before the graceful close so that it is written before the end of the stream;
    // clients that never opened get it too.
    Send(clients_.at(id), wire::QuitMessage{});
    CloseClient(id, false, "quit sent");
  }
  return targets.size();
}

std::size_t SimulatorCore::SendBurst(std::uint32_t requestId, std::size_t items, std::size_t messages, double step) {
  std::size_t sent = 0;
  for (const auto& [id, c] : clients_) {
    if (!c.opened) continue;
    // This first call, with no step, checks that the client has the request; its message is thrown
    // away, and clients without the request are skipped and not counted.
    if (!c.requests.Burst(requestId, c.definitions, model_, items)) continue;
    for (std::size_t i = 0; i < messages; ++i) {
      // Message i passes i * step, so a step of 0.5 gives 0, 0.5, 1.0 and so on.
      if (auto message = c.requests.Burst(requestId, c.definitions, model_, items, static_cast<double>(i) * step))
        Send(c, *message);
    }
    ++sent;
  }
  log_("burst of " + std::to_string(messages) + " message(s) of " + std::to_string(items) + " items for request " +
       std::to_string(requestId) + " sent to " + std::to_string(sent) + " client(s)");
  return sent;
}

std::size_t SimulatorCore::Drop(std::optional<ClientId> client) {
  std::vector<ClientId> targets;
  for (const auto& [id, c] : clients_) {
    if (!client || *client == id) targets.push_back(id);
  }
  // The close is abrupt, with no exception and no quit, as if the link had broken.
  for (ClientId id : targets) CloseClient(id, true, "link dropped");
  return targets.size();
}

}  // namespace zelsim

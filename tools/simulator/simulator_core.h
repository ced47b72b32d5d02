// The server side of the SimConnect protocol, free of sockets: it reads the
// clients' packets, keeps their state, runs the aircraft model, the screen's
// texts and menus and the visual frames, and hands the messages to send to a
// ClientLink. Everything runs on one thread (the network layer's).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "aircraft_model.h"
#include "client_state.h"
#include "persona.h"
#include "simconnect/wire_codec.h"
#include "text_screen.h"

namespace zelsim {

namespace exception_code {
constexpr std::uint32_t kError = 1;
constexpr std::uint32_t kSizeMismatch = 2;
constexpr std::uint32_t kUnrecognizedId = 3;
constexpr std::uint32_t kUnopened = 4;
constexpr std::uint32_t kVersionMismatch = 5;
constexpr std::uint32_t kNameUnrecognized = 7;
constexpr std::uint32_t kEventIdDuplicate = 9;
constexpr std::uint32_t kTooManyObjects = 11;
constexpr std::uint32_t kInvalidDataType = 18;
constexpr std::uint32_t kInvalidDataSize = 19;
constexpr std::uint32_t kInvalidEnum = 27;
}  // namespace exception_code

constexpr std::uint32_t kUnknownIndex = 0xFFFFFFFFu;
constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;
constexpr int kFramesPerSecond = 30;

// The stand-in's own name and version, as RECV_OPEN reports them.
constexpr const char* kSimulatorName = "Zelnora Stand-in Simulator";

// The network layer, as the core sees it.
class ClientLink {
 public:
  virtual ~ClientLink() = default;
  virtual void Send(ClientId client, simconnect::wire::Bytes message) = 0;
  // Ends the connection: gracefully after the queued messages are written, or
  // abruptly (reset, nothing more written).
  virtual void Close(ClientId client, bool abrupt) = 0;
};

// A client event transmitted to the simulator, as the control channel lists it.
struct ReceivedEvent {
  std::uint64_t sequence = 0;
  ClientId client = 0;
  std::string name;  // the mapped sim event name; empty for a private event
  std::uint32_t eventId = 0;
  std::uint32_t data = 0;
  AircraftModel::EventResult result = AircraftModel::EventResult::Unknown;
};

class SimulatorCore {
 public:
  using Logger = std::function<void(const std::string&)>;
  static constexpr std::size_t kEventHistory = 1000;

  SimulatorCore(ClientLink& link, Logger log, Persona persona = *FindPersona("fsx"));

  // The network layer's notices.
  ClientId Connect(const std::string& peer);
  void HandlePacket(ClientId client, simconnect::wire::ByteView bytes);
  // A client that sent bytes that are no packet stream; it is dropped.
  void RejectStream(ClientId client, const std::string& why);
  // The connection is gone (closed by the peer or failed). Idempotent.
  void Disconnect(ClientId client, const std::string& why);
  void OnFrame();

  // The control channel's operations. Errors come back as text, success as
  // nullopt.
  AircraftModel& Model() { return model_; }
  bool SimRunning() const { return simRunning_; }
  void SetSimRunning(bool running);
  std::optional<std::string> SelectAddon(ClientId client, std::uint32_t eventId);
  std::optional<std::string> AnswerMenu(std::size_t item);
  std::optional<std::string> RemoveMenu();
  std::optional<std::string> TimeOutMenu();
  // Sends the quit message to one client (or all), then closes its link.
  std::size_t SendQuit(std::optional<ClientId> client);
  // Breaks the link of one client (or all) without a word.
  std::size_t Drop(std::optional<ClientId> client);
  // Sends every open client that has request `requestId` `messages` tagged
  // data messages of `items` items each (DataRequests::Burst), message K with
  // K x `step` added to every value; returns how many clients got them.
  std::size_t SendBurst(std::uint32_t requestId, std::size_t items, std::size_t messages = 1, double step = 0.0);

  const std::map<ClientId, ClientState>& Clients() const { return clients_; }
  const TextScreen& Screen() const { return screen_; }
  const std::deque<ReceivedEvent>& Events() const { return events_; }
  void ClearEvents() { events_.clear(); }
  std::uint64_t Frames() const { return frames_; }

 private:
  void Send(const ClientState& client, const simconnect::wire::ServerMessage& message);
  void Raise(const ClientState& client, std::uint32_t code, std::uint32_t sendId, std::uint32_t index,
             const std::string& why);
  void CloseClient(ClientId client, bool abrupt, const std::string& why);
  void SendNotices(const std::vector<TextNotice>& notices);
  void SendEvent(const ClientState& client, std::uint32_t eventId, std::uint32_t data);
  void DeliverSystemEvent(const std::string& name, std::uint32_t data);
  void DeliverClientEvent(const ClientState& sender, std::uint32_t senderEventId, const std::string& name,
                          std::uint32_t data);

  void Handle(ClientState& c, const simconnect::wire::PacketHeader& h, const simconnect::wire::ClientPacket& p);
  void HandleExtra(ClientState& c, const simconnect::wire::PacketHeader& h, simconnect::wire::ByteView bytes);
  void OnOpen(ClientState& c, const simconnect::wire::PacketHeader& h, const simconnect::wire::OpenPacket& p);
  void OnMapEvent(ClientState& c, const simconnect::wire::PacketHeader& h,
                  const simconnect::wire::MapClientEventToSimEventPacket& p);
  void OnTransmitEvent(ClientState& c, const simconnect::wire::PacketHeader& h,
                       const simconnect::wire::TransmitClientEventPacket& p);
  void OnAddToDefinition(ClientState& c, const simconnect::wire::PacketHeader& h,
                         const simconnect::wire::AddToDataDefinitionPacket& p);
  void OnRequestData(ClientState& c, const simconnect::wire::PacketHeader& h,
                     const simconnect::wire::RequestDataOnSimObjectPacket& p);
  void OnSubscribe(ClientState& c, const simconnect::wire::PacketHeader& h,
                   const simconnect::wire::SubscribeToSystemEventPacket& p);
  void OnRequestSystemState(ClientState& c, const simconnect::wire::PacketHeader& h,
                            const simconnect::wire::RequestSystemStatePacket& p);
  void OnSetData(ClientState& c, const simconnect::wire::PacketHeader& h,
                 const simconnect::wire::SetDataOnSimObjectPacket& p);
  void OnText(ClientState& c, const simconnect::wire::PacketHeader& h, const simconnect::wire::TextPacket& p);

  ClientLink& link_;
  Logger log_;
  const Persona persona_;
  AircraftModel model_;
  TextScreen screen_;
  std::map<ClientId, ClientState> clients_;
  std::deque<ReceivedEvent> events_;
  std::uint64_t nextEventSequence_ = 1;
  ClientId nextClient_ = 1;
  bool simRunning_ = true;
  std::uint64_t frames_ = 0;
};

}  // namespace zelsim

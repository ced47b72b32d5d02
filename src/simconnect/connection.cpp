#include "simconnect/connection.h"

#include <algorithm>
#include <string>
#include <variant>

#include "platform/send_batch.h"
#include "platform/system_info.h"
#include "simconnect/protocol_negotiation.h"

namespace simconnect {
namespace {

// At most this many reads per dispatch, so a server that never stops
// sending cannot hold the caller; what is left is read on the next call.
constexpr int kMaxReadsPerDispatch = 64;

// The connection whose callback runs on this thread, to refuse re-entry.
thread_local const Connection* t_dispatching = nullptr;

// The last packet this thread sent, and on which connection. Kept by the
// thread, so it goes with it: the controller's socket thread, which sends
// events too, is a new thread on every reconnection.
struct LastSent {
  std::uint64_t connection = 0;
  DWORD id = 0;
};
thread_local LastSent lastSent;

std::atomic<std::uint64_t> lastSerial{0};

// Writes `reason` to the debugger output unless it was the last one written:
// a program retrying every few seconds says it once.
void ReportOnce(const std::string& reason) {
  static std::mutex mutex;
  static std::string last;
  const std::lock_guard lock(mutex);
  if (reason == last) return;
  last = reason;
  platform::OutputDebugString(reason);
}

}  // namespace

Connection::Connection(const Endpoint& endpoint, std::unique_ptr<Transport> transport, std::uint32_t protocol)
    : transport_(std::move(transport)),
      protocol_(protocol),
      serial_(++lastSerial),
      readChunk_(endpoint.readChunkSize) {}

// A server that never answered our Open until the link was given up (a
// silent one) refused it as much as one that said so.
Connection::~Connection() { ReportOpenRefused(); }

std::shared_ptr<Connection> Connection::Connect(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                                HRESULT* error, std::uint32_t protocol) {
  std::string reason;
  auto transport = OpenTransport(endpoint, timeout, kSendStallTimeout, &reason);
  if (!transport) {
    if (!reason.empty()) ReportOnce(reason);
    if (error) *error = E_FAIL;
    return nullptr;
  }
  if (error) *error = S_OK;
  return std::shared_ptr<Connection>(new Connection(endpoint, std::move(transport), protocol));
}

HRESULT Connection::Send(const wire::ClientPacket& packet) {
  const std::lock_guard lock(sendMutex_);
  if (sendBroken_ || shutdown_) return E_FAIL;
  if (!holdingWrites_ && platform::SendBatch::IsOpen() && transport_->HoldWrites(true)) {
    holdingWrites_ = true;
    platform::SendBatch::AtClose([weak = weak_from_this()] {
      if (auto connection = weak.lock()) connection->ReleaseWrites();
    });
  }
  const DWORD id = nextPacketId_++;
  if (std::holds_alternative<wire::OpenPacket>(packet)) openPacketId_ = id;
  if (!transport_->WriteAll(wire::EncodePacket(packet, id, protocol_))) {
    // A packet may be half sent: nothing after it could be understood.
    sendBroken_ = true;
    Shutdown();
    return E_FAIL;
  }
  lastSent = {serial_, id};
  return S_OK;
}

void Connection::ReleaseWrites() {
  const std::lock_guard lock(sendMutex_);
  if (!holdingWrites_) return;
  holdingWrites_ = false;
  if (!sendBroken_ && !shutdown_) transport_->HoldWrites(false);
}

DWORD Connection::LastSentPacketId() const { return lastSent.connection == serial_ ? lastSent.id : 0; }

HRESULT Connection::Dispatch(DispatchProc callback, void* context) {
  if (t_dispatching == this) return S_OK;  // called from our own callback
  const std::lock_guard lock(dispatchMutex_);
  if (linkBroken_) {
    breakReported_ = true;
    return SIMCONNECT_E_LINK_BROKEN;
  }

  t_dispatching = this;
  callback_ = callback;
  callbackContext_ = context;
  for (int read = 0; read < kMaxReadsPerDispatch && !linkBroken_; ++read) {
    const Transport::ReadResult result = ReadAvailable();
    while (!shutdown_ && received_.DeliverNext(&Connection::Observe, this)) {
    }
    if (received_.Failed() || result == Transport::ReadResult::Ended || shutdown_) linkBroken_ = true;
    if (result == Transport::ReadResult::Nothing) break;
  }
  t_dispatching = nullptr;

  if (linkBroken_) {
    ReportOpenRefused();     // the link ended before any answer
    transport_->Shutdown();  // tell the server we are gone
  }
  return S_OK;
}

void Connection::Observe(SIMCONNECT_RECV* message, DWORD size, void* context) {
  auto* self = static_cast<Connection*>(context);
  const DWORD open = self->openPacketId_;
  if (!self->openSettled_ && open != 0) {
    if (message->dwID == SIMCONNECT_RECV_ID_OPEN) {
      self->openSettled_ = true;
      OnOpenAnswered(self->protocol_);
      const std::lock_guard lock(self->profileMutex_);
      self->profile_ =
          SimulatorProfile::FromOpenAnswer(*reinterpret_cast<const SIMCONNECT_RECV_OPEN*>(message), self->protocol_);
    } else if (message->dwID == SIMCONNECT_RECV_ID_EXCEPTION &&
               reinterpret_cast<const SIMCONNECT_RECV_EXCEPTION*>(message)->dwException ==
                   SIMCONNECT_EXCEPTION_VERSION_MISMATCH &&
               reinterpret_cast<const SIMCONNECT_RECV_EXCEPTION*>(message)->dwSendID == open) {
      self->ReportOpenRefused();
    }
  }
  if (self->callback_) self->callback_(message, size, self->callbackContext_);
}

std::optional<SimulatorProfile> Connection::Profile() const {
  const std::lock_guard lock(profileMutex_);
  return profile_;
}

void Connection::ReportOpenRefused() {
  if (openSettled_ || openPacketId_ == 0) return;
  openSettled_ = true;
  OnOpenRefused(protocol_);
}

Transport::ReadResult Connection::ReadAvailable() {
  if (shutdown_) return Transport::ReadResult::Ended;
  std::size_t n = 0;
  const auto result = transport_->ReadAvailable(readChunk_, &n);
  // Bytes read together with the end are kept.
  if (n > 0) received_.Append(wire::ByteView(readChunk_.data(), n));
  return result;
}

bool Connection::WaitForMessages(platform::NamedEvent& event, unsigned timeoutMs,
                                 platform::NamedEvent::WaitResult* result) {
  if (!socketWatchTried_) {
    socketWatchTried_ = true;
    socketWatch_ = transport_->CreateSocketWatch();
  }
  if (!socketWatch_) return false;
  bool broken = shutdown_;
  {
    const std::lock_guard lock(dispatchMutex_);
    broken = broken || linkBroken_;
  }
  if (!broken) {
    *result = event.WaitOrInterrupt(timeoutMs, *socketWatch_);
    return true;
  }
  // A link that has ended has its news for the next dispatch at once, unless
  // the event came first (a quit message is often the last before the end).
  *result = event.WaitOrInterrupt(0);
  if (*result == platform::NamedEvent::WaitResult::kTimedOut) *result = platform::NamedEvent::WaitResult::kReadable;
  return true;
}

void Connection::Shutdown() {
  shutdown_ = true;
  transport_->Shutdown();
}

}  // namespace simconnect

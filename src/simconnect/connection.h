// One link to a SimConnect server (TCP or named pipe): sends packets and hands
// received messages to a dispatch callback. What a SimConnect handle stands for.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/named_event.h"
#include "platform/socket_wait.h"

#include "simconnect/client_config.h"
#include "simconnect/received_messages.h"
#include "simconnect/simconnect.h"
#include "simconnect/simulator_profile.h"
#include "simconnect/transport.h"
#include "simconnect/wire_codec.h"

namespace simconnect {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{3000};
  // How long a send may wait for a server that does not read before the link
  // counts as broken.
  static constexpr std::chrono::milliseconds kSendStallTimeout{5000};

  // Resolves and connects (or opens the pipe) within `timeout`; nullptr (and
  // *error set) when no server answers in time. Why a pipe could not be
  // opened goes to the debugger output, once for each new reason.
  // Every packet goes out with `protocol` in its header.
  static std::shared_ptr<Connection> Connect(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                             HRESULT* error, std::uint32_t protocol = wire::kProtocolVersion);
  ~Connection();

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Gives the packet the next id and sends it whole; S_OK, or E_FAIL when the
  // link is broken. Callable from any thread; packets never interleave. On a
  // thread with a platform::SendBatch open, the bytes may wait in the socket
  // until the batch closes.
  HRESULT Send(const wire::ClientPacket& packet);

  // The id of the last packet the calling thread sent successfully, if that
  // went to this connection; 0 otherwise.
  DWORD LastSentPacketId() const;

  // Delivers the messages received so far (see SimConnect_CallDispatch). The
  // answer to an Open sent here, or its refusal (a version-mismatch exception,
  // or the link ending before any answer), is also told to the protocol
  // negotiation.
  HRESULT Dispatch(DispatchProc callback, void* context);

  // The protocol version in this connection's packet headers.
  std::uint32_t ProtocolVersion() const { return protocol_; }
  // What the simulator said of itself in its Open answer; nullopt before it.
  std::optional<SimulatorProfile> Profile() const;

  // Ends the link at once: blocked sends and reads fail, later calls report a
  // broken link. The socket or pipe itself is closed by the destructor.
  void Shutdown();

  // See SimConnect_WaitForDispatch: false, at once, where the transport
  // offers nothing to wait on. The thread that dispatches, one at a time.
  bool WaitForMessages(platform::NamedEvent& event, unsigned timeoutMs, platform::NamedEvent::WaitResult* result);

 private:
  Connection(const Endpoint& endpoint, std::unique_ptr<Transport> transport, std::uint32_t protocol);

  // Watches the messages for the fate of our Open; on the dispatching thread.
  static void Observe(SIMCONNECT_RECV* message, DWORD size, void* context);
  void ReportOpenRefused();

  // Sends what a batch held back.
  void ReleaseWrites();

  // Reads what has arrived, without waiting, into the framer.
  Transport::ReadResult ReadAvailable();

  const std::unique_ptr<Transport> transport_;
  const std::uint32_t protocol_;
  std::atomic<DWORD> openPacketId_{0};  // the Open's packet id once sent; 0 before
  mutable std::mutex profileMutex_;
  std::optional<SimulatorProfile> profile_;  // guarded by profileMutex_
  std::atomic<bool> shutdown_{false};

  std::mutex sendMutex_;  // one packet's id and its bytes at a time
  DWORD nextPacketId_ = 1;
  bool sendBroken_ = false;
  bool holdingWrites_ = false;  // for a batch still open on the thread that sent

  // Unique to this connection, unlike its address: a thread's last-sent
  // record names the connection by it.
  const std::uint64_t serial_;

  std::mutex dispatchMutex_;
  ReceivedMessages received_;
  std::vector<std::uint8_t> readChunk_;
  bool linkBroken_ = false;  // seen by Dispatch; reported on its next call
  bool breakReported_ = false;
  bool openSettled_ = false;         // the negotiation knows what became of our Open
  DispatchProc callback_ = nullptr;  // the caller's, during a dispatch
  void* callbackContext_ = nullptr;

  // Made by the first wait, on the dispatching thread, and used by it alone;
  // goes before the transport whose socket it watches.
  std::unique_ptr<platform::SocketWatch> socketWatch_;
  bool socketWatchTried_ = false;
};

}  // namespace simconnect

// The byte stream under a SimConnect connection: a TCP socket or a named
// pipe, carrying the same packets and messages.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/socket_wait.h"
#include "simconnect/client_config.h"
#include "simconnect/wire_codec.h"

namespace simconnect {

class Transport {
 public:
  enum class ReadResult { Data, Nothing, Ended };

  virtual ~Transport() = default;

  // Sends every byte, waiting at most the stall timeout for a peer that does
  // not read; false when the link is broken or shut down. One caller at a time.
  virtual bool WriteAll(wire::ByteView bytes) = 0;

  // Copies what has arrived into `buffer` without waiting; `*count` bytes.
  // One caller at a time.
  virtual ReadResult ReadAvailable(std::span<std::uint8_t> buffer, std::size_t* count) = 0;

  // Ends the link at once, from any thread: a blocked write fails and later
  // reads report the end. The peer learns of it no later than destruction.
  virtual void Shutdown() = 0;

  // What a wait can watch to learn that data (or the end) waits to be read;
  // nullptr where the transport offers none (a named pipe), and the caller
  // then looks for data on a timer.
  virtual std::unique_ptr<platform::SocketWatch> CreateSocketWatch() { return nullptr; }

  // Holds back written bytes until called again with false, which sends them
  // (see platform::SendBatch); false where the transport cannot, and then
  // every write leaves at once. Called by the writer.
  virtual bool HoldWrites(bool /*hold*/) { return false; }
};

// Opens the transport `endpoint` names within `timeout`; nullptr and `*reason`
// (a sentence for the log, or empty where failing is routine) when it cannot.
std::unique_ptr<Transport> OpenTransport(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds sendStallTimeout, std::string* reason);

}  // namespace simconnect

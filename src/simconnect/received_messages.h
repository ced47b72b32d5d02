// The receive side of a SimConnect link: cuts the byte stream into messages
// and hands each to the dispatch callback in a buffer of its own. Knows
// nothing of sockets, so that any bytes can be put through it directly.
#pragma once

#include <cstdint>
#include <memory>

#include "simconnect/simconnect.h"
#include "simconnect/wire_codec.h"

namespace simconnect {

class ReceivedMessages {
 public:
  ReceivedMessages();

  // Adds bytes as read from the link.
  void Append(wire::ByteView bytes);

  // Hands the next whole message to `callback` (which may be null); false
  // when no whole message is held.
  bool DeliverNext(DispatchProc callback, void* context);

  // The stream broke the protocol: nothing after it can be understood.
  bool Failed() const { return framer_.Failed(); }

 private:
  wire::MessageFramer framer_{wire::MessageFramer::Direction::ServerToClient};
  std::unique_ptr<unsigned char[]> delivery_;  // aligned copy of the message being delivered
};

}  // namespace simconnect

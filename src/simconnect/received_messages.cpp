#include "simconnect/received_messages.h"

#include <cstring>

namespace simconnect {

ReceivedMessages::ReceivedMessages() : delivery_(new unsigned char[wire::kMaxMessageSize + sizeof(std::uint64_t)]) {}

void ReceivedMessages::Append(wire::ByteView bytes) { framer_.Append(bytes); }

bool ReceivedMessages::DeliverNext(DispatchProc callback, void* context) {
  wire::ByteView message;
  if (framer_.Next(message) != wire::MessageFramer::Status::Message) return false;
  // Own copy: aligned, and zeroed beyond the end so a reader of a fixed field
  // such as SIMCONNECT_RECV_SIMOBJECT_DATA::dwData stays within the buffer.
  std::memcpy(delivery_.get(), message.data(), message.size());
  std::memset(delivery_.get() + message.size(), 0, sizeof(std::uint64_t));
  if (callback)
    callback(reinterpret_cast<SIMCONNECT_RECV*>(delivery_.get()), static_cast<DWORD>(message.size()), context);
  return true;
}

}  // namespace simconnect

// Bytes from a SimConnect server, as the link receives them: cut into
// messages and delivered the way a dispatch call delivers them, each one
// then decoded. The same bytes also go through the other direction's framer
// and packet decoder, which the stand-in simulator uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "simconnect/received_messages.h"
#include "simconnect/wire_codec.h"

namespace {

using simconnect::wire::ByteView;

struct Delivered {
  std::size_t count = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void OnMessage(SIMCONNECT_RECV* received, DWORD size, void* context) {
  ++static_cast<Delivered*>(context)->count;
  const ByteView message(reinterpret_cast<const std::uint8_t*>(received), size);
  // What is delivered is whole and well-formed, and the bytes just past it
  // are readable zeros.
  Check(size >= sizeof(SIMCONNECT_RECV) && received->dwSize == size);
  Check(simconnect::wire::CheckMessage(message));
  const auto* tail = reinterpret_cast<const unsigned char*>(received) + size;
  for (std::size_t i = 0; i < sizeof(std::uint64_t); ++i) Check(tail[i] == 0);

  const auto decoded = simconnect::wire::DecodeMessage(message);
  Check(decoded.has_value());
  // Encoding what was decoded gives a message that decodes to the same thing.
  const simconnect::wire::Bytes once = simconnect::wire::EncodeMessage(*decoded, received->dwVersion);
  const auto again = simconnect::wire::DecodeMessage(once);
  Check(again.has_value());
  Check(simconnect::wire::EncodeMessage(*again, received->dwVersion) == once);
}

void PacketsOf(const std::vector<std::string_view>& reads) {
  simconnect::wire::MessageFramer framer(simconnect::wire::MessageFramer::Direction::ClientToServer);
  for (std::string_view read : reads) {
    framer.Append(ByteView(reinterpret_cast<const std::uint8_t*>(read.data()), read.size()));
    ByteView packet;
    while (framer.Next(packet) == simconnect::wire::MessageFramer::Status::Message) {
      const simconnect::wire::DecodedPacket decoded = simconnect::wire::DecodePacket(packet);
      Check(decoded.error != simconnect::wire::PacketError::Malformed);
      if (decoded.packet) {
        const simconnect::wire::Bytes once =
            simconnect::wire::EncodePacket(*decoded.packet, decoded.header.packetId, decoded.header.protocol);
        const simconnect::wire::DecodedPacket again = simconnect::wire::DecodePacket(once);
        Check(again.packet.has_value());
        Check(simconnect::wire::EncodePacket(*again.packet, again.header.packetId, again.header.protocol) == once);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> reads = fuzz::SplitIntoReads(data, size, 4096);
  simconnect::ReceivedMessages received;
  Delivered delivered;
  for (std::string_view read : reads) {
    received.Append(ByteView(reinterpret_cast<const std::uint8_t*>(read.data()), read.size()));
    while (received.DeliverNext(&OnMessage, &delivered)) {
    }
  }
  (void)received.Failed();
  PacketsOf(reads);
  return 0;
}

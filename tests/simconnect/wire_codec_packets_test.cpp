// Client packets: exact images, and the server-side reading of them.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "simconnect/wire_codec.h"

namespace simconnect::wire {
namespace {

// An expected image: zero bytes of the packet's size, then fields poked in at
// the offsets the protocol gives.
class Image {
 public:
  explicit Image(std::size_t size) : bytes_(size, 0) { U32(0, static_cast<std::uint32_t>(size)); }
  Image& U32(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  Image& F32(std::size_t offset, float v) { return U32(offset, std::bit_cast<std::uint32_t>(v)); }
  Image& Text(std::size_t offset, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) bytes_.at(offset + i) = static_cast<std::uint8_t>(s[i]);
    return *this;
  }
  Image& Header(std::uint32_t function, std::uint32_t packetId) {
    return U32(4, 4).U32(8, 0xF0000000u | function).U32(12, packetId);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

struct PacketCase {
  const char* name;
  ClientPacket packet;
  std::uint32_t packetId;
  Image expected;
};

std::vector<PacketCase> PacketCases() {
  return {
      {"Open", OpenPacket{"Zelnora Ethernet Radios"}, 1,
       Image(296)
           .Header(0x01, 1)
           .Text(16, "Zelnora Ethernet Radios")
           .Text(277, "XSF")
           .U32(280, 10)
           .U32(284, 0)
           .U32(288, 61259)
           .U32(292, 0)},
      {"MapClientEventToSimEvent", MapClientEventToSimEventPacket{211, "COM_STBY_RADIO_SWAP"}, 7,
       Image(276).Header(0x04, 7).U32(16, 211).Text(20, "COM_STBY_RADIO_SWAP")},
      {"TransmitClientEvent", TransmitClientEventPacket{0, 211, 0x11800, 1, 0x10}, 0x12345678,
       Image(36).Header(0x05, 0x12345678).U32(16, 0).U32(20, 211).U32(24, 0x11800).U32(28, 1).U32(32, 0x10)},
      {"AddToDataDefinition", AddToDataDefinitionPacket{201, "COM ACTIVE FREQUENCY:1", "Khz", 3, 0.0f, 202}, 9,
       Image(544)
           .Header(0x0C, 9)
           .U32(16, 201)
           .Text(20, "COM ACTIVE FREQUENCY:1")
           .Text(276, "Khz")
           .U32(532, 3)
           .F32(536, 0.0f)
           .U32(540, 202)},
      {"AddToDataDefinition epsilon", AddToDataDefinitionPacket{1, "A", "B", 4, 0.5f, 0xFFFFFFFFu}, 2,
       Image(544).Header(0x0C, 2).U32(16, 1).Text(20, "A").Text(276, "B").U32(532, 4).F32(536, 0.5f).U32(540,
                                                                                                         0xFFFFFFFFu)},
      {"ClearDataDefinition", ClearDataDefinitionPacket{301}, 3, Image(20).Header(0x0D, 3).U32(16, 301)},
      {"RequestDataOnSimObject", RequestDataOnSimObjectPacket{401, 402, 0, 2, 3, 4, 5, 6}, 4,
       Image(48).Header(0x0E, 4).U32(16, 401).U32(20, 402).U32(24, 0).U32(28, 2).U32(32, 3).U32(36, 4).U32(40, 5).U32(
           44, 6)},
      {"SubscribeToSystemEvent", SubscribeToSystemEventPacket{1, "SimStart"}, 2,
       Image(276).Header(0x17, 2).U32(16, 1).Text(20, "SimStart")},
      {"UnsubscribeFromSystemEvent", UnsubscribeFromSystemEventPacket{5}, 11, Image(20).Header(0x18, 11).U32(16, 5)},
      {"MenuAddItem", MenuAddItemPacket{"My add-on", 10, 0xAABBCCDD}, 3,
       Image(280).Header(0x31, 3).Text(16, "My add-on").U32(272, 10).U32(276, 0xAABBCCDD)},
      {"MenuDeleteItem", MenuDeleteItemPacket{10}, 12, Image(20).Header(0x32, 12).U32(16, 10)},
      {"MenuAddSubItem", MenuAddSubItemPacket{10, "Reload", 206, 7}, 13,
       Image(284).Header(0x33, 13).U32(16, 10).Text(20, "Reload").U32(276, 206).U32(280, 7)},
      {"MenuDeleteSubItem", MenuDeleteSubItemPacket{10, 206}, 14, Image(24).Header(0x34, 14).U32(16, 10).U32(20, 206)},
      {"RequestSystemState", RequestSystemStatePacket{5, "Sim"}, 4,
       Image(276).Header(0x35, 4).U32(16, 5).Text(20, "Sim")},
      {"Text", TextPacket{0x101, 5.0f, 3, Bytes{'H', 'i', 0}}, 9,
       Image(35).Header(0x40, 9).U32(16, 0x101).F32(20, 5.0f).U32(24, 3).U32(28, 3).Text(32, "Hi")},
      {"Text menu", TextPacket{0x200, 0.0f, 205, Bytes{'T', 0, 'P', 0, 'a', 0}}, 20,
       Image(38).Header(0x40, 20).U32(16, 0x200).U32(24, 205).U32(28, 6).Text(32, "T").Text(34, "P").Text(36, "a")},
      {"Text empty block", TextPacket{0x200, 0.0f, 205, Bytes{0}}, 21,
       Image(33).Header(0x40, 21).U32(16, 0x200).U32(24, 205).U32(28, 1)},
      {"SetDataOnSimObject", SetDataOnSimObjectPacket{302, 0, 0, 1, Bytes{4, 0, 0, 0}}, 22,
       Image(40).Header(0x10, 22).U32(16, 302).U32(20, 0).U32(24, 0).U32(28, 1).U32(32, 4).U32(36, 4)},
  };
}

TEST(WireCodecPackets, EncodesTheExactImageAndReadsItBack) {
  for (const auto& c : PacketCases()) {
    SCOPED_TRACE(c.name);
    const Bytes encoded = EncodePacket(c.packet, c.packetId);
    EXPECT_EQ(encoded, c.expected.bytes());

    const DecodedPacket decoded = DecodePacket(encoded);
    ASSERT_EQ(decoded.error, PacketError::None);
    EXPECT_EQ(decoded.header.packetId, c.packetId);
    EXPECT_EQ(decoded.header.protocol, 4u);
    EXPECT_EQ(decoded.header.Function(), static_cast<std::uint32_t>(FunctionOf(c.packet)));
    ASSERT_TRUE(decoded.packet.has_value());
    EXPECT_EQ(*decoded.packet, c.packet);
  }
}

TEST(WireCodecPackets, OpenHeaderMatchesTheKnownImage) {
  const Bytes open = EncodePacket(OpenPacket{"x"}, 1);
  const Bytes expected{0x28, 0x01, 0, 0, 4, 0, 0, 0, 0x01, 0, 0, 0xF0, 1, 0, 0, 0};
  EXPECT_EQ(Bytes(open.begin(), open.begin() + 16), expected);
}

// Each protocol's Open carries its client library's alias and version, at
// the bytes after the name; the server reads them back.
TEST(WireCodecPackets, OpenOfEachProtocolCarriesItsAliasAndVersion) {
  struct Case {
    std::uint32_t protocol;
    std::uint8_t alias[3];
    std::uint32_t version[4];
  };
  const Case cases[] = {{4, {'X', 'S', 'F'}, {10, 0, 61259, 0}},
                        {5, {'H', 'K', 0}, {11, 0, 62651, 3}},
                        {6, {'R', 'S', 0}, {12, 2, 282174, 999}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    const auto open = OpenPacketFor(c.protocol, "x");
    ASSERT_TRUE(open.has_value());
    const Bytes bytes = EncodePacket(*open, 1, c.protocol);
    ASSERT_EQ(bytes.size(), 296u);
    EXPECT_EQ(bytes[4], c.protocol);
    EXPECT_EQ(bytes[276], 0);
    EXPECT_EQ(Bytes(bytes.begin() + 277, bytes.begin() + 280), Bytes(c.alias, c.alias + 3));
    std::uint32_t version[4];
    std::memcpy(version, bytes.data() + 280, sizeof version);
    EXPECT_EQ(std::vector<std::uint32_t>(version, version + 4), std::vector<std::uint32_t>(c.version, c.version + 4));
    const DecodedPacket decoded = DecodePacket(bytes);
    ASSERT_EQ(decoded.error, PacketError::None);
    EXPECT_EQ(*decoded.packet, ClientPacket(*open));
  }
  EXPECT_FALSE(OpenPacketFor(7, "x").has_value());
}

TEST(WireCodecPackets, LongStringsKeepATerminatingNul) {
  const std::string longName(400, 'n');
  const Bytes packet = EncodePacket(MapClientEventToSimEventPacket{1, longName}, 1);
  ASSERT_EQ(packet.size(), 276u);
  EXPECT_EQ(packet[20 + 254], 'n');
  EXPECT_EQ(packet[20 + 255], 0);  // the field's last byte
  const auto decoded = DecodePacket(packet);
  ASSERT_EQ(decoded.error, PacketError::None);
  EXPECT_EQ(std::get<MapClientEventToSimEventPacket>(*decoded.packet).eventName, std::string(255, 'n'));

  // Exactly 255 characters fit whole; an embedded NUL ends the text.
  const Bytes exact = EncodePacket(MenuAddItemPacket{std::string(255, 'm'), 1, 0}, 1);
  EXPECT_EQ(exact[16 + 254], 'm');
  EXPECT_EQ(exact[16 + 255], 0);
  const Bytes embedded = EncodePacket(MenuAddItemPacket{std::string("ab\0cd", 5), 1, 0}, 1);
  EXPECT_EQ(embedded[18], 0);
  EXPECT_EQ(embedded[19], 0);
}

TEST(WireCodecPackets, DecoderReportsBrokenPackets) {
  Bytes good = EncodePacket(ClearDataDefinitionPacket{1}, 1);
  struct Case {
    const char* name;
    Bytes bytes;
    PacketError error;
  };
  auto withSize = [](Bytes b, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
  };
  auto withType = [](Bytes b, std::uint32_t type) {
    for (int i = 0; i < 4; ++i) b[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(type >> (8 * i));
    return b;
  };
  Bytes shortText = EncodePacket(TextPacket{0x101, 0, 1, Bytes{'a', 0}}, 1);
  shortText[28] = 3;  // claims one byte more than it carries
  Bytes longText = EncodePacket(TextPacket{0x101, 0, 1, Bytes{'a', 0}}, 1);
  longText[28] = 0xFF;
  longText[31] = 0xFF;
  Bytes shortSet = EncodePacket(SetDataOnSimObjectPacket{302, 0, 0, 1, Bytes{4, 0, 0, 0}}, 1);
  shortSet[32] = 8;  // claims four bytes more than it carries
  const Case cases[] = {
      {"empty", {}, PacketError::Malformed},
      {"header cut", Bytes(good.begin(), good.begin() + 15), PacketError::Malformed},
      {"size field larger than bytes", withSize(good, 24), PacketError::Malformed},
      {"size field smaller than bytes", withSize(good, 16), PacketError::Malformed},
      {"unknown function", withType(good, 0xF0000002u), PacketError::UnknownFunction},
      {"fixed size wrong", withType(good, 0xF0000005u), PacketError::SizeMismatch},
      {"text count beyond packet", shortText, PacketError::SizeMismatch},
      {"text count huge", longText, PacketError::SizeMismatch},
      {"set data count beyond packet", shortSet, PacketError::SizeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodePacket(c.bytes).error, c.error);
  }
}

TEST(WireCodecPackets, OverlongTextBlockIsCutToFitOnePacket) {
  const Bytes packet = EncodePacket(TextPacket{0x101, 0, 1, Bytes(kMaxMessageSize, 'x')}, 1);
  EXPECT_EQ(packet.size(), kMaxMessageSize);
  EXPECT_EQ(DecodePacket(packet).error, PacketError::None);
}

}  // namespace
}  // namespace simconnect::wire

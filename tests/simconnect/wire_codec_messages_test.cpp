// Server messages and stream framing, including hostile size fields.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "simconnect/wire_codec.h"

namespace simconnect::wire {
namespace {

Bytes Le32(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (std::uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Field(const std::string& text, std::size_t size) {
  Bytes out(size, 0);
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

struct MessageCase {
  const char* name;
  ServerMessage message;
  Bytes expected;
};

std::vector<MessageCase> MessageCases() {
  OpenMessage open;
  open.appName = "Stand-in";
  open.appVersionMajor = 10;
  open.appBuildMajor = 61472;
  open.reserved2 = 9;
  return {
      {"Exception", ExceptionMessage{9, 17, 0xFFFFFFFFu}, Le32({24, 4, 1, 9, 17, 0xFFFFFFFFu})},
      {"Open", open,
       Concat({Le32({308, 4, 2}), Field("Stand-in", 256), Le32({10, 0, 61472, 0, 10, 0, 61259, 0, 0, 9})})},
      {"Quit", QuitMessage{}, Le32({12, 4, 3})},
      {"Event", EventMessage{0xFFFFFFFFu, 7, 1}, Le32({24, 4, 4, 0xFFFFFFFFu, 7, 1})},
      {"SimObjectData tagged",
       SimObjectDataMessage{201, 0, 201, 3, 1, 1, 2,
                            Concat({Le32({202}), Le32({std::bit_cast<std::uint32_t>(118025.0f)}),
                                    Le32({203, std::bit_cast<std::uint32_t>(121.5f)})})},
       Concat({Le32({56, 4, 8, 201, 0, 201, 3, 1, 1, 2, 202, std::bit_cast<std::uint32_t>(118025.0f), 203,
                     std::bit_cast<std::uint32_t>(121.5f)})})},
      {"SimObjectData empty", SimObjectDataMessage{1, 2, 3, 0, 1, 1, 0, {}}, Le32({40, 4, 8, 1, 2, 3, 0, 1, 1, 0})},
      {"SystemState", SystemStateMessage{5, 1, 0.0f, ""}, Concat({Le32({284, 4, 15, 5, 1, 0}), Field("", 260)})},
      {"SystemState with text", SystemStateMessage{6, 0, 2.5f, "C:\\a.flt"},
       Concat({Le32({284, 4, 15, 6, 0, std::bit_cast<std::uint32_t>(2.5f)}), Field("C:\\a.flt", 260)})},
      {"Other kind", OtherMessage{7, Le32({1, 2})}, Le32({20, 4, 7, 1, 2})},
  };
}

TEST(WireCodecMessages, EncodesTheExactImageAndReadsItBack) {
  for (const auto& c : MessageCases()) {
    SCOPED_TRACE(c.name);
    const Bytes encoded = EncodeMessage(c.message);
    EXPECT_EQ(encoded, c.expected);
    EXPECT_TRUE(CheckMessage(encoded));
    const auto decoded = DecodeMessage(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.message);
  }
}

TEST(WireCodecMessages, FixedStringWithoutNulIsReadWithinItsField) {
  Bytes open = EncodeMessage(OpenMessage{});
  std::fill(open.begin() + 12, open.begin() + 12 + 256, 'A');  // no NUL left in the name
  const auto decoded = DecodeMessage(open);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::get<OpenMessage>(*decoded).appName, std::string(256, 'A'));
  EXPECT_EQ(std::get<OpenMessage>(*decoded).simConnectBuildMajor, 61259u);
}

TEST(WireCodecMessages, RejectsMessagesShorterThanTheirFields) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"header cut", Le32({12, 4})},
      {"size field below header", Le32({8, 4, 3})},
      {"size field disagrees with length", Le32({16, 4, 3})},
      {"exception cut", Le32({20, 4, 1, 9, 1})},
      {"event cut", Le32({16, 4, 4, 1})},
      {"open cut", Concat({Le32({300, 4, 2}), Bytes(288, 0)})},
      {"object data cut", Le32({36, 4, 8, 1, 2, 3, 0, 1, 1})},
      {"system state cut", Concat({Le32({280, 4, 15, 1, 1, 0}), Bytes(256, 0)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CheckMessage(c.bytes));
    EXPECT_FALSE(DecodeMessage(c.bytes).has_value());
  }
}

// Feeds `stream` in pieces of `chunk` bytes and collects what the framer cuts.
struct FramerRun {
  std::vector<Bytes> messages;
  bool error = false;
};

FramerRun Frame(MessageFramer::Direction direction, const Bytes& stream, std::size_t chunk) {
  MessageFramer framer(direction);
  FramerRun run;
  for (std::size_t at = 0; at < stream.size() && !run.error; at += chunk) {
    const std::size_t n = std::min(chunk, stream.size() - at);
    framer.Append(ByteView(stream.data() + at, n));
    for (;;) {
      ByteView message;
      const auto status = framer.Next(message);
      if (status == MessageFramer::Status::Message) {
        run.messages.emplace_back(message.begin(), message.end());
        continue;
      }
      run.error = status == MessageFramer::Status::Error;
      break;
    }
  }
  return run;
}

TEST(MessageFramer, CutsBackToBackMessagesWhateverTheReadSizes) {
  std::vector<Bytes> sent;
  for (const auto& c : MessageCases()) sent.push_back(c.expected);
  sent.push_back(EncodeMessage(SimObjectDataMessage{1, 0, 1, 0, 1, 1, 1, Bytes(kMaxMessageSize - 40, 7)}));
  Bytes stream;
  for (const auto& m : sent) stream.insert(stream.end(), m.begin(), m.end());

  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{13}, std::size_t{4096}, stream.size()}) {
    SCOPED_TRACE(chunk);
    const FramerRun run = Frame(MessageFramer::Direction::ServerToClient, stream, chunk);
    EXPECT_FALSE(run.error);
    EXPECT_EQ(run.messages, sent);
  }
}

TEST(MessageFramer, HostileSizeFieldsStopTheStream) {
  const Bytes quit = Le32({12, 4, 3});
  struct Case {
    const char* name;
    MessageFramer::Direction direction;
    Bytes tail;  // follows one good message
  };
  using D = MessageFramer::Direction;
  const Case cases[] = {
      {"zero size", D::ServerToClient, Le32({0, 4, 3})},
      {"size below header", D::ServerToClient, Le32({11, 4, 3})},
      {"size above limit", D::ServerToClient, Le32({65537, 4, 8})},
      {"size huge", D::ServerToClient, Le32({0xFFFFFFFFu, 4, 8})},
      {"exception shorter than its fields", D::ServerToClient, Le32({20, 4, 1, 0, 0})},
      {"open shorter than its fields", D::ServerToClient, Le32({24, 4, 2, 0, 0, 0})},
      {"object data shorter than its fields", D::ServerToClient, Le32({36, 4, 8, 0, 0, 0, 0, 0, 0})},
      {"client packet below its header", D::ClientToServer, Le32({12, 4, 0xF0000001u})},
      {"client packet above limit", D::ClientToServer, Le32({70000, 4, 0xF0000040u, 2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes first = c.direction == D::ServerToClient ? quit : EncodePacket(ClearDataDefinitionPacket{1}, 1);
    Bytes stream = Concat({first, c.tail, quit, quit});
    for (std::size_t chunk : {std::size_t{1}, stream.size()}) {
      const FramerRun run = Frame(c.direction, stream, chunk);
      EXPECT_TRUE(run.error);
      ASSERT_EQ(run.messages.size(), 1u);  // what came before the fault is kept
      EXPECT_EQ(run.messages[0], first);
    }
  }
}

TEST(MessageFramer, ErrorIsFinal) {
  MessageFramer framer(MessageFramer::Direction::ServerToClient);
  const Bytes bad = Le32({3, 4, 3});
  framer.Append(bad);
  ByteView out;
  EXPECT_EQ(framer.Next(out), MessageFramer::Status::Error);
  const Bytes quit = Le32({12, 4, 3});
  framer.Append(quit);
  EXPECT_EQ(framer.Next(out), MessageFramer::Status::Error);
  EXPECT_TRUE(framer.Failed());
}

TEST(MessageFramer, ReadsClientPacketsForTheServer) {
  const Bytes a = EncodePacket(OpenPacket{"app"}, 1);
  const Bytes b = EncodePacket(TextPacket{0x101, 1.0f, 3, Bytes{'H', 'i', 0}}, 2);
  const Bytes stream = Concat({a, b});
  const FramerRun run = Frame(MessageFramer::Direction::ClientToServer, stream, 7);
  EXPECT_FALSE(run.error);
  ASSERT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(DecodePacket(run.messages[1]).error, PacketError::None);
}

}  // namespace
}  // namespace simconnect::wire

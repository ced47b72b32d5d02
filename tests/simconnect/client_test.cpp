// The SimConnect_* calls against a server on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_event.h"
#include "platform/send_batch.h"
#include "simconnect/client_config.h"
#include "simconnect/connection.h"
#include "simconnect/protocol_negotiation.h"
#include "simconnect/simconnect.h"
#include "simconnect/test_server.h"
#include "simconnect/wire_codec.h"
#include "test_support/temp_dir.h"

namespace simconnect {
namespace {

using testing::TestServer;
using namespace std::chrono_literals;

struct Received {
  std::vector<wire::Bytes> messages;
  bool misaligned = false;
  bool sizeMismatch = false;
};

void Collect(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext) {
  auto* received = static_cast<Received*>(pContext);
  if (reinterpret_cast<std::uintptr_t>(pData) % alignof(std::uint64_t) != 0) received->misaligned = true;
  if (pData->dwSize != cbData) received->sizeMismatch = true;
  if (pData->dwID == SIMCONNECT_RECV_ID_SIMOBJECT_DATA) {
    // Reading the first data dword of an empty data message must stay in bounds.
    volatile DWORD first = reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA*>(pData)->dwData;
    (void)first;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pData);
  received->messages.emplace_back(bytes, bytes + cbData);
}

// Points SimConnect_Open at a port through the registry value it falls back to.
ConfigSources SourcesForPort(std::uint16_t port) {
  return ConfigSources{{}, [port](const std::string& name) -> std::optional<std::string> {
                         if (name == "SimConnect_Port_IPv4") return std::to_string(port);
                         return std::nullopt;
                       }};
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { SetOpenConfigSources(SourcesForPort(server_.Port())); }
  void TearDown() override {
    if (handle_) SimConnect_Close(handle_);
    SetOpenConfigSources(std::nullopt);
    SetProtocolVersionChoice(wire::kProtocolVersion);
  }

  // Opens, accepts and reads the Open packet.
  void Open() {
    ASSERT_EQ(SimConnect_Open(&handle_, "Test client", nullptr, 0, nullptr, 0), S_OK);
    ASSERT_NE(handle_, nullptr);
    ASSERT_TRUE(server_.Accept());
    const auto open = server_.ReadPacket();
    ASSERT_TRUE(open.has_value());
    const auto decoded = wire::DecodePacket(*open);
    ASSERT_EQ(decoded.error, wire::PacketError::None);
    EXPECT_EQ(decoded.header.packetId, 1u);
    EXPECT_EQ(decoded.header.protocol, 4u);
    EXPECT_EQ(*decoded.packet, wire::ClientPacket(wire::OpenPacket{"Test client"}));
  }

  // Dispatches until `count` messages have arrived, the link broke or 5 s passed.
  HRESULT DispatchUntil(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    HRESULT result = S_OK;
    while (received_.messages.size() < count && result == S_OK && std::chrono::steady_clock::now() < deadline) {
      result = SimConnect_CallDispatch(handle_, Collect, &received_);
      std::this_thread::yield();
    }
    return result;
  }

  // Dispatches until a call reports the broken link; returns how many messages
  // had been delivered by then, and checks that later calls keep reporting it.
  std::size_t DispatchUntilBroken() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    HRESULT result = S_OK;
    while (result == S_OK && std::chrono::steady_clock::now() < deadline) {
      const std::size_t before = received_.messages.size();
      result = SimConnect_CallDispatch(handle_, Collect, &received_);
      // The call that hands over the last messages still succeeds.
      if (received_.messages.size() != before) {
        EXPECT_EQ(result, S_OK);
      }
      std::this_thread::yield();
    }
    EXPECT_EQ(result, SIMCONNECT_E_LINK_BROKEN);
    const std::size_t delivered = received_.messages.size();
    EXPECT_EQ(SimConnect_CallDispatch(handle_, Collect, &received_), SIMCONNECT_E_LINK_BROKEN);
    EXPECT_EQ(received_.messages.size(), delivered);
    return delivered;
  }

  TestServer server_;
  HANDLE handle_ = nullptr;
  Received received_;
};

wire::Bytes Join(const std::vector<wire::Bytes>& parts) {
  wire::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(ClientTest, OpenSendsTheOpenPacketAndDeliversRecvOpen) {
  Open();
  DWORD id = 0;
  ASSERT_EQ(SimConnect_GetLastSentPacketID(handle_, &id), S_OK);
  EXPECT_EQ(id, 1u);

  wire::OpenMessage reply;
  reply.appName = "Stand-in simulator";
  reply.appVersionMajor = 10;
  reply.appBuildMajor = 61472;
  server_.Write(wire::EncodeMessage(reply));
  ASSERT_EQ(DispatchUntil(1), S_OK);
  ASSERT_EQ(received_.messages.size(), 1u);
  EXPECT_FALSE(received_.misaligned);
  EXPECT_FALSE(received_.sizeMismatch);

  const auto* open = reinterpret_cast<const SIMCONNECT_RECV_OPEN*>(received_.messages[0].data());
  EXPECT_EQ(open->dwID, static_cast<DWORD>(SIMCONNECT_RECV_ID_OPEN));
  EXPECT_EQ(open->dwSize, 308u);
  EXPECT_STREQ(open->szApplicationName, "Stand-in simulator");
  EXPECT_EQ(open->dwApplicationVersionMajor, 10u);
  EXPECT_EQ(open->dwApplicationBuildMajor, 61472u);
  EXPECT_EQ(open->dwSimConnectVersionMajor, 10u);
  EXPECT_EQ(open->dwSimConnectBuildMajor, 61259u);
}

TEST_F(ClientTest, EveryCallSendsItsPacketWithTheNextId) {
  Open();
  char menu[] = "Title\0Prompt\0Item 1\0";
  struct Call {
    const char* name;
    std::function<HRESULT(HANDLE)> call;
    wire::ClientPacket expected;
  };
  const Call calls[] = {
      {"MenuAddItem", [](HANDLE h) { return SimConnect_MenuAddItem(h, "Zelnora", 1, 0); },
       wire::MenuAddItemPacket{"Zelnora", 1, 0}},
      {"MenuAddSubItem", [](HANDLE h) { return SimConnect_MenuAddSubItem(h, 1, "About...", 3, 0); },
       wire::MenuAddSubItemPacket{1, "About...", 3, 0}},
      {"MenuDeleteSubItem", [](HANDLE h) { return SimConnect_MenuDeleteSubItem(h, 1, 3); },
       wire::MenuDeleteSubItemPacket{1, 3}},
      {"MenuDeleteItem", [](HANDLE h) { return SimConnect_MenuDeleteItem(h, 1); }, wire::MenuDeleteItemPacket{1}},
      {"SubscribeToSystemEvent", [](HANDLE h) { return SimConnect_SubscribeToSystemEvent(h, 7, "SimStart"); },
       wire::SubscribeToSystemEventPacket{7, "SimStart"}},
      {"UnsubscribeFromSystemEvent", [](HANDLE h) { return SimConnect_UnsubscribeFromSystemEvent(h, 7); },
       wire::UnsubscribeFromSystemEventPacket{7}},
      {"RequestSystemState", [](HANDLE h) { return SimConnect_RequestSystemState(h, 1, "Sim"); },
       wire::RequestSystemStatePacket{1, "Sim"}},
      {"AddToDataDefinition",
       [](HANDLE h) {
         return SimConnect_AddToDataDefinition(h, 201, "COM ACTIVE FREQUENCY:1", "Khz", SIMCONNECT_DATATYPE_FLOAT32,
                                               0.0f, 202);
       },
       wire::AddToDataDefinitionPacket{201, "COM ACTIVE FREQUENCY:1", "Khz", 3, 0.0f, 202}},
      {"ClearDataDefinition", [](HANDLE h) { return SimConnect_ClearDataDefinition(h, 201); },
       wire::ClearDataDefinitionPacket{201}},
      {"RequestDataOnSimObject",
       [](HANDLE h) {
         return SimConnect_RequestDataOnSimObject(
             h, 201, 201, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME,
             SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED, 0, 0, 0);
       },
       wire::RequestDataOnSimObjectPacket{201, 201, 0, 2, 3, 0, 0, 0}},
      {"MapClientEventToSimEvent",
       [](HANDLE h) { return SimConnect_MapClientEventToSimEvent(h, 211, "COM_STBY_RADIO_SWAP"); },
       wire::MapClientEventToSimEventPacket{211, "COM_STBY_RADIO_SWAP"}},
      {"TransmitClientEvent",
       [](HANDLE h) {
         return SimConnect_TransmitClientEvent(h, 0, 211, 0x1234, SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                               SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY);
       },
       wire::TransmitClientEventPacket{0, 211, 0x1234, 1, 0x10}},
      {"Text",
       [](HANDLE h) {
         char hi[] = "Hello";
         return SimConnect_Text(h, SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 5.0f, 9, sizeof hi, hi);
       },
       wire::TextPacket{0x101, 5.0f, 9, wire::Bytes{'H', 'e', 'l', 'l', 'o', 0}}},
      {"Text menu",
       [&menu](HANDLE h) { return SimConnect_Text(h, SIMCONNECT_TEXT_TYPE_MENU, 0.0f, 205, sizeof menu, menu); },
       wire::TextPacket{0x200, 0.0f, 205, wire::Bytes(menu, menu + sizeof menu)}},
      {"null strings", [](HANDLE h) { return SimConnect_MapClientEventToSimEvent(h, 5, nullptr); },
       wire::MapClientEventToSimEventPacket{5, ""}},
  };

  DWORD expectedId = 2;
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.call(handle_), S_OK);
    DWORD id = 0;
    ASSERT_EQ(SimConnect_GetLastSentPacketID(handle_, &id), S_OK);
    EXPECT_EQ(id, expectedId);
    const auto packet = server_.ReadPacket();
    ASSERT_TRUE(packet.has_value());
    const auto decoded = wire::DecodePacket(*packet);
    ASSERT_EQ(decoded.error, wire::PacketError::None);
    EXPECT_EQ(decoded.header.packetId, expectedId);
    EXPECT_EQ(*decoded.packet, c.expected);
    ++expectedId;
  }
}

#ifdef __linux__
// Events sent while a batch is open on the thread wait in the socket and
// leave together when it closes, in order; without a batch each leaves in a
// segment of its own (Nagle is off on these links), though the kernel may
// merge some that find the one before still on its way.
TEST_F(ClientTest, EventsSentInABatchLeaveAsOneSegmentWhenItCloses) {
  Open();
  constexpr int kEvents = 50;
  auto segmentsFor = [&](bool batched) {
    const unsigned before = server_.SegmentsIn();
    {
      std::optional<platform::SendBatch> batch;
      if (batched) batch.emplace();
      for (int i = 0; i < kEvents; ++i) {
        EXPECT_EQ(SimConnect_TransmitClientEvent(handle_, 0, 1, static_cast<DWORD>(i), 1, 0), S_OK);
      }
    }
    for (int i = 0; i < kEvents; ++i) {
      const auto packet = server_.ReadPacket();
      if (!packet) {
        ADD_FAILURE() << "event " << i << " never arrived";
        break;
      }
      const auto decoded = wire::DecodePacket(*packet);
      EXPECT_EQ(*decoded.packet,
                wire::ClientPacket(wire::TransmitClientEventPacket{0, 1, static_cast<DWORD>(i), 1, 0}));
    }
    return server_.SegmentsIn() - before;
  };
  EXPECT_GT(segmentsFor(false), 2u);
  EXPECT_LE(segmentsFor(true), 2u);
}
#endif

// Under "auto" each Open the server does not take (a version-mismatch
// exception, or the link ending unanswered) moves the next Open one version
// down, from the oldest back to the newest; an answered one keeps its version.
TEST_F(ClientTest, AutoStepsDownOnEachUnansweredOpenAndKeepsTheAnsweredVersion) {
  SetProtocolVersionChoice(std::nullopt);
  enum class Server { Refuses, Closes, Answers };
  const struct {
    Server server;
    std::uint32_t version;
  } steps[] = {{Server::Refuses, 6}, {Server::Closes, 5},  {Server::Answers, 4},
               {Server::Answers, 4}, {Server::Refuses, 4}, {Server::Answers, 6}};
  for (const auto& step : steps) {
    SCOPED_TRACE("protocol " + std::to_string(step.version));
    ASSERT_EQ(SimConnect_Open(&handle_, "Test client", nullptr, 0, nullptr, 0), S_OK);
    ASSERT_TRUE(server_.Accept());
    const auto open = server_.ReadPacket();
    ASSERT_TRUE(open.has_value());
    const auto decoded = wire::DecodePacket(*open);
    EXPECT_EQ(decoded.header.protocol, step.version);
    EXPECT_EQ(*decoded.packet, wire::ClientPacket(*wire::OpenPacketFor(step.version, "Test client")));
    EXPECT_EQ(ProtocolVersionOf(handle_), step.version);
    if (step.server == Server::Answers) {
      server_.Write(wire::EncodeMessage(wire::OpenMessage{}, step.version));
      ASSERT_EQ(DispatchUntil(received_.messages.size() + 1), S_OK);
    } else {
      if (step.server == Server::Refuses) {
        server_.Write(wire::EncodeMessage(wire::ExceptionMessage{SIMCONNECT_EXCEPTION_VERSION_MISMATCH, 1, 0xFFFFFFFFu},
                                          step.version));
      }
      server_.Close();
      DispatchUntilBroken();
    }
    SimConnect_Close(handle_);
    handle_ = nullptr;
    server_.Close();
  }
}

TEST_F(ClientTest, RefusesTextBlocksThatCannotBeSent) {
  Open();
  std::vector<char> huge(wire::kMaxTextDataSize + 1, 'x');
  EXPECT_EQ(
      SimConnect_Text(handle_, SIMCONNECT_TEXT_TYPE_PRINT_RED, 1.0f, 9, static_cast<DWORD>(huge.size()), huge.data()),
      E_INVALIDARG);
  EXPECT_EQ(SimConnect_Text(handle_, SIMCONNECT_TEXT_TYPE_PRINT_RED, 1.0f, 9, 4, nullptr), E_INVALIDARG);
}

TEST_F(ClientTest, DeliversManyMessagesFromOneWriteInOrder) {
  Open();
  std::vector<wire::Bytes> sent;
  for (std::uint32_t i = 0; i < 40; ++i) sent.push_back(wire::EncodeMessage(wire::EventMessage{0xFFFFFFFFu, i, i * 3}));
  sent.push_back(wire::EncodeMessage(wire::SimObjectDataMessage{201, 0, 201, 3, 1, 1, 0, {}}));
  sent.push_back(wire::EncodeMessage(wire::SystemStateMessage{1, 1, 0.0f, ""}));
  sent.push_back(wire::EncodeMessage(wire::OtherMessage{7, wire::Bytes(8, 1)}));  // unknown kinds pass too
  sent.push_back(wire::EncodeMessage(wire::ExceptionMessage{3, 4, 1}));
  server_.Write(Join(sent));

  ASSERT_EQ(DispatchUntil(sent.size()), S_OK);
  EXPECT_EQ(received_.messages, sent);
  EXPECT_FALSE(received_.misaligned);
  EXPECT_FALSE(received_.sizeMismatch);
}

TEST_F(ClientTest, JoinsAMessageSplitAcrossReads) {
  Open();
  const wire::Bytes first = wire::EncodeMessage(wire::EventMessage{1, 2, 3});
  const wire::Bytes split = wire::EncodeMessage(wire::OpenMessage{});
  server_.Write(Join({first, wire::Bytes(split.begin(), split.begin() + 2)}));
  ASSERT_EQ(DispatchUntil(1), S_OK);
  server_.Write(wire::Bytes(split.begin() + 2, split.begin() + 100));
  EXPECT_EQ(SimConnect_CallDispatch(handle_, Collect, &received_), S_OK);
  EXPECT_EQ(received_.messages.size(), 1u);  // never a part of a message
  server_.Write(wire::Bytes(split.begin() + 100, split.end()));
  ASSERT_EQ(DispatchUntil(2), S_OK);
  EXPECT_EQ(received_.messages, (std::vector<wire::Bytes>{first, split}));
}

TEST_F(ClientTest, LinkBrokenMidMessageDeliversWhatCameBeforeThenReportsTheBreak) {
  Open();
  const wire::Bytes whole = wire::EncodeMessage(wire::EventMessage{1, 2, 3});
  const wire::Bytes cut = wire::EncodeMessage(wire::SystemStateMessage{1, 1, 0.0f, "x"});
  server_.Write(Join({whole, wire::Bytes(cut.begin(), cut.begin() + 100)}));
  server_.Close();

  EXPECT_EQ(DispatchUntilBroken(), 1u);
  EXPECT_EQ(received_.messages[0], whole);
  EXPECT_EQ(SimConnect_ClearDataDefinition(handle_, 1), E_FAIL);  // and no SIGPIPE
}

TEST_F(ClientTest, QuitThenCloseEndsWithTheBrokenLink) {
  Open();
  const wire::Bytes quit = wire::EncodeMessage(wire::QuitMessage{});
  server_.Write(quit);
  server_.Close();

  EXPECT_EQ(DispatchUntilBroken(), 1u);
  const auto* message = reinterpret_cast<const SIMCONNECT_RECV*>(received_.messages.at(0).data());
  EXPECT_EQ(message->dwID, static_cast<DWORD>(SIMCONNECT_RECV_ID_QUIT));
}

// An event of a name of its own, in a runtime folder of the test's own where
// the event is a file.
class OwnEvent {
 public:
  OwnEvent() {
    environment_ = "XDG_RUNTIME_DIR=" + folder_.Path();
    ::putenv(environment_.data());
    name_ = "{client-test-" + std::to_string(std::random_device()()) + "}";
    event_ = platform::NamedEvent::OpenOrCreate(name_);
  }
  ~OwnEvent() {
    event_.reset();
    static std::string cleared = "XDG_RUNTIME_DIR=";
    ::putenv(cleared.data());
  }
  platform::NamedEvent* get() const { return event_.get(); }
  const std::string& name() const { return name_; }

 private:
  test_support::TempDir folder_;
  std::string environment_;
  std::string name_;
  std::unique_ptr<platform::NamedEvent> event_;
};

// The dispatching thread's one wait, for the simulator's messages and the
// event together: a message wakes it once, and nothing else does.
TEST_F(ClientTest, WaitForDispatchWakesOncePerArrivalForTheEventAndAtTheLinksEnd) {
  using Result = platform::NamedEvent::WaitResult;
  Open();
  OwnEvent event;
  ASSERT_NE(event.get(), nullptr);
  Result waited{};
  auto wait = [&](unsigned ms) {
    waited = Result::kTimedOut;
    EXPECT_EQ(SimConnect_WaitForDispatch(handle_, event.get(), ms, &waited), S_OK);
    return waited;
  };
  EXPECT_EQ(wait(50), Result::kTimedOut) << "woken with nothing to dispatch";

  const wire::Bytes message = wire::EncodeMessage(wire::EventMessage{1, 2, 3});
  for (std::size_t sent = 1; sent <= 3; ++sent) {
    server_.Write(message);
    EXPECT_EQ(wait(5000), Result::kReadable);
    ASSERT_EQ(SimConnect_CallDispatch(handle_, Collect, &received_), S_OK);
    EXPECT_EQ(received_.messages.size(), sent) << "one wake-up brings the whole message";
    EXPECT_EQ(wait(50), Result::kTimedOut) << "woken again with nothing new";
  }

  // The event and its interrupts wake the same wait; the event comes first.
  event.get()->Interrupt();
  EXPECT_EQ(wait(5000), Result::kInterrupted);
  std::thread interrupter([&] { event.get()->Interrupt(); });
  EXPECT_EQ(wait(platform::NamedEvent::kForever), Result::kInterrupted);
  interrupter.join();
  auto other = platform::NamedEvent::OpenOrCreate(event.name());
  ASSERT_NE(other, nullptr);
  std::thread setter([&] { other->Set(); });
  EXPECT_EQ(wait(platform::NamedEvent::kForever), Result::kSignalled);
  setter.join();
  server_.Write(message);
  EXPECT_EQ(wait(5000), Result::kSignalled);
  event.get()->Reset();
  EXPECT_EQ(wait(5000), Result::kReadable);
  ASSERT_EQ(SimConnect_CallDispatch(handle_, Collect, &received_), S_OK);
  EXPECT_EQ(received_.messages.size(), 4u);

  // The link's end wakes it, and from then on it does not sleep.
  server_.Close();
  EXPECT_EQ(wait(5000), Result::kReadable);
  EXPECT_EQ(DispatchUntilBroken(), 4u);
  EXPECT_EQ(wait(platform::NamedEvent::kForever), Result::kReadable);
  event.get()->Set();  // as the handler of a quit message, often the last before the end, does
  EXPECT_EQ(wait(platform::NamedEvent::kForever), Result::kSignalled) << "the event still comes first";

  EXPECT_EQ(SimConnect_WaitForDispatch(nullptr, event.get(), 0, &waited), E_INVALIDARG);
}

TEST_F(ClientTest, HostileSizeFieldsBreakTheLinkWithoutReadingPastThem) {
  struct Case {
    const char* name;
    wire::Bytes bad;
  };
  auto le32 = [](std::initializer_list<std::uint32_t> values) {
    wire::Bytes out;
    for (auto v : values)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
  };
  const Case cases[] = {
      {"size zero", le32({0, 4, 4, 0, 0, 0})},
      {"size below the header", le32({8, 4, 3})},
      {"size above the limit", le32({65537, 4, 8, 1, 2, 3})},
      {"exception shorter than its fields", le32({16, 4, 1, 9})},
      {"object data shorter than its fields", le32({32, 4, 8, 1, 2, 3, 4, 5})},
  };
  const wire::Bytes good = wire::EncodeMessage(wire::EventMessage{1, 2, 3});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    SetOpenConfigSources(SourcesForPort(server.Port()));
    HANDLE handle = nullptr;
    ASSERT_EQ(SimConnect_Open(&handle, "Test client", nullptr, 0, nullptr, 0), S_OK);
    ASSERT_TRUE(server.Accept());
    server.Write(Join({good, c.bad, good}));

    Received received;
    HRESULT result = S_OK;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (result == S_OK && std::chrono::steady_clock::now() < deadline)
      result = SimConnect_CallDispatch(handle, Collect, &received);
    EXPECT_EQ(result, SIMCONNECT_E_LINK_BROKEN);
    EXPECT_EQ(received.messages, std::vector<wire::Bytes>{good});
    EXPECT_TRUE(server.ClientClosed());  // the client dropped the link
    EXPECT_EQ(SimConnect_Close(handle), S_OK);
  }
}

TEST(ClientThreads, TwoThreadsSendingAtOnceGetUniqueIdsAndWholePackets) {
  // Packets much larger than the server's receive buffer leave the client's
  // socket in partial writes, where an unguarded send would interleave.
  TestServer server(4096);
  SetOpenConfigSources(SourcesForPort(server.Port()));
  HANDLE handle = nullptr;
  ASSERT_EQ(SimConnect_Open(&handle, "Test client", nullptr, 0, nullptr, 0), S_OK);
  SetOpenConfigSources(std::nullopt);
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.ReadPacket().has_value());
  constexpr int kPerThread = 100;
  constexpr std::size_t kTextSize = 60000;

  // Each packet names its thread and sequence number in the event id.
  std::vector<wire::Bytes> packets;
  std::thread reader([&] {
    for (int i = 0; i < 2 * kPerThread; ++i) {
      auto packet = server.ReadPacket();
      if (!packet) return;
      packets.push_back(std::move(*packet));
    }
  });

  std::vector<DWORD> idsSeen[2];
  auto sender = [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      std::vector<char> text(kTextSize, static_cast<char>('a' + thread));
      text.back() = 0;
      const DWORD eventId = static_cast<DWORD>(thread * 1000 + i);
      if (SimConnect_Text(handle, SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 1.0f, eventId, static_cast<DWORD>(text.size()),
                          text.data()) != S_OK)
        return;
      DWORD id = 0;
      SimConnect_GetLastSentPacketID(handle, &id);
      idsSeen[thread].push_back(id);
    }
  };
  std::thread a(sender, 0);
  std::thread b(sender, 1);
  a.join();
  b.join();
  reader.join();

  ASSERT_EQ(packets.size(), 2u * kPerThread);
  std::set<DWORD> ids;
  std::map<DWORD, DWORD> idByEvent;
  for (const auto& bytes : packets) {
    const auto decoded = wire::DecodePacket(bytes);
    ASSERT_EQ(decoded.error, wire::PacketError::None);
    const auto& text = std::get<wire::TextPacket>(*decoded.packet);
    const char fill = static_cast<char>('a' + text.eventId / 1000);
    ASSERT_EQ(text.data.size(), kTextSize);
    EXPECT_EQ(std::count(text.data.begin(), text.data.end() - 1, fill), static_cast<long>(kTextSize - 1));
    ids.insert(decoded.header.packetId);
    idByEvent[text.eventId] = decoded.header.packetId;
  }
  EXPECT_EQ(ids.size(), 2u * kPerThread);
  EXPECT_EQ(*ids.begin(), 2u);
  EXPECT_EQ(*ids.rbegin(), 1u + 2 * kPerThread);
  for (int thread = 0; thread < 2; ++thread) {
    ASSERT_EQ(idsSeen[thread].size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i)
      EXPECT_EQ(idsSeen[thread][i], idByEvent[static_cast<DWORD>(thread * 1000 + i)]);
  }
  EXPECT_EQ(SimConnect_Close(handle), S_OK);
}

TEST_F(ClientTest, CloseEndsTheLinkAndRetiresTheHandle) {
  Open();
  ASSERT_EQ(SimConnect_Close(handle_), S_OK);
  EXPECT_TRUE(server_.ClientClosed());
  DWORD id = 0;
  EXPECT_EQ(SimConnect_GetLastSentPacketID(handle_, &id), E_INVALIDARG);
  EXPECT_EQ(SimConnect_CallDispatch(handle_, Collect, &received_), E_INVALIDARG);
  EXPECT_EQ(SimConnect_MenuDeleteItem(handle_, 1), E_INVALIDARG);
  EXPECT_EQ(SimConnect_Close(handle_), E_INVALIDARG);
  handle_ = nullptr;
}

TEST_F(ClientTest, CloseFromInsideTheCallbackIsSafe) {
  Open();
  struct Context {
    HANDLE handle;
    int calls = 0;
  } context{handle_};
  server_.Write(Join({wire::EncodeMessage(wire::QuitMessage{}), wire::EncodeMessage(wire::QuitMessage{})}));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (context.calls == 0 && std::chrono::steady_clock::now() < deadline) {
    // The handle closes inside the call, so what the call returns says nothing here.
    static_cast<void>(SimConnect_CallDispatch(
        handle_,
        [](SIMCONNECT_RECV*, DWORD, void* p) {
          auto* c = static_cast<Context*>(p);
          ++c->calls;
          SimConnect_Close(c->handle);
        },
        &context));
  }
  EXPECT_EQ(context.calls, 1);  // nothing is delivered after the close
  EXPECT_EQ(SimConnect_CallDispatch(handle_, Collect, &received_), E_INVALIDARG);
  handle_ = nullptr;
}

TEST(ClientOpen, FailsWhenNoSimulatorListens) {
  std::uint16_t port = 0;
  {
    TestServer closed;  // a port that was free a moment ago and now refuses
    port = closed.Port();
  }
  SetOpenConfigSources(SourcesForPort(port));
  HANDLE handle = reinterpret_cast<HANDLE>(1);
  const HRESULT result = SimConnect_Open(&handle, "Test client", nullptr, 0, nullptr, 0);
  SetOpenConfigSources(std::nullopt);
  EXPECT_TRUE(FAILED(result));
  EXPECT_EQ(handle, nullptr);
}

TEST(ClientOpen, GivesUpOnAServerThatNeverAnswersWithinTheTimeout) {
  // A listener that never accepts, with its queue filled: further connection
  // attempts get no answer at all.
  asio::io_context io;
  asio::ip::tcp::acceptor silent(io);
  silent.open(asio::ip::tcp::v4());
  silent.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  silent.listen(0);
  const auto target = silent.local_endpoint();
  std::vector<std::shared_ptr<Connection>> queued;
  Endpoint endpoint;
  endpoint.host = "127.0.0.1";
  endpoint.port = target.port();
  for (int i = 0; i < 8; ++i) {
    const auto started = std::chrono::steady_clock::now();
    HRESULT result = S_OK;
    auto connection = Connection::Connect(endpoint, 300ms, &result);
    if (!connection) {
      EXPECT_TRUE(FAILED(result));
      // Measures the 300 ms connect limit, with room for a busy machine.
      EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
      return;
    }
    queued.push_back(std::move(connection));  // keeps its place in the queue
  }
  FAIL() << "every connection attempt was answered";
}

// No such pipe exists here, and where the platform has no named pipes none
// ever does: opening fails at once and says why, once for repeated tries.
TEST(ClientOpen, AMissingPipeFailsAtOnceAndSaysWhyOnce) {
  // A name of this run alone: a reason once said is not said again.
  const std::string run = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::string name = "Zelnora Tests/No Such Pipe " + run;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("simconnect-no-pipe-" + run);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "SimConnect.cfg") << "[SimConnect]\nProtocol=Pipe\nPort=" << name << "\n";
  SetOpenConfigSources(ConfigSources{{folder.string()}, {}});

  ::testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  HANDLE handle = reinterpret_cast<HANDLE>(1);
  const HRESULT first = SimConnect_Open(&handle, "Test client", nullptr, 0, nullptr, 0);
  const HRESULT second = SimConnect_Open(&handle, "Test client", nullptr, 0, nullptr, 0);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const std::string said = ::testing::internal::GetCapturedStderr();
  SetOpenConfigSources(std::nullopt);
  std::filesystem::remove_all(folder);

  EXPECT_TRUE(FAILED(first));
  EXPECT_TRUE(FAILED(second));
  EXPECT_EQ(handle, nullptr);
  // Measures "at once": well inside the connect limit that a wait would take.
  EXPECT_LT(elapsed, Connection::kConnectTimeout);
  const std::string path = "\\\\.\\pipe\\" + name;
  const auto at = said.find(path);
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(path, at + 1), std::string::npos) << said;
}

TEST(ClientOpen, RejectsBadArguments) {
  EXPECT_EQ(SimConnect_Open(nullptr, "x", nullptr, 0, nullptr, 0), E_INVALIDARG);
  SetOpenConfigSources(ConfigSources{});
  HANDLE handle = nullptr;
  EXPECT_EQ(SimConnect_Open(&handle, "x", nullptr, 0, nullptr, 3), E_INVALIDARG);  // no [SimConnect.3]
  SetOpenConfigSources(std::nullopt);
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
}  // namespace simconnect

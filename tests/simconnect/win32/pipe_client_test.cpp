// SimConnect over a named pipe (Protocol=Pipe in SimConnect.cfg), end to end
// against a pipe server in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_event.h"
#include "simconnect/client_config.h"
#include "simconnect/connection.h"
#include "simconnect/simconnect.h"
#include "simconnect/win32/pipe_server.h"
#include "simconnect/wire_codec.h"

namespace simconnect {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PipeServer;

// A pipe name of this test alone, and a SimConnect.cfg that names it.
class PipeClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    pipeName_ = "Zelnora Tests/SimConnect " + std::to_string(::GetCurrentProcessId()) + " " + test;
    folder_ = fs::temp_directory_path() / ("simconnect-pipe-" + std::to_string(::GetCurrentProcessId()) + "-" + test);
    fs::create_directories(folder_);
    WriteCfg("[SimConnect]\nProtocol=Pipe\nPort=" + pipeName_ + "\n");
    SetOpenConfigSources(ConfigSources{{folder_.string()}, {}});
    server_ = std::make_unique<PipeServer>(pipeName_);
    ASSERT_TRUE(server_->Listening());
  }
  void TearDown() override {
    if (handle_) SimConnect_Close(handle_);
    SetOpenConfigSources(std::nullopt);
    server_.reset();
    fs::remove_all(folder_);
  }

  void WriteCfg(const std::string& text) { std::ofstream(folder_ / "SimConnect.cfg") << text; }

  // Opens, accepts and checks the Open packet.
  void Open() {
    ASSERT_EQ(SimConnect_Open(&handle_, "Pipe client", nullptr, 0, nullptr, 0), S_OK);
    ASSERT_NE(handle_, nullptr);
    ASSERT_TRUE(server_->Accept());
    const auto open = server_->ReadPacket();
    ASSERT_TRUE(open.has_value());
    const auto decoded = wire::DecodePacket(*open);
    ASSERT_EQ(decoded.error, wire::PacketError::None);
    EXPECT_EQ(decoded.header.packetId, 1u);
    EXPECT_EQ(*decoded.packet, wire::ClientPacket(wire::OpenPacket{"Pipe client"}));
  }

  static void Collect(SIMCONNECT_RECV* data, DWORD size, void* context) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    static_cast<std::vector<wire::Bytes>*>(context)->emplace_back(bytes, bytes + size);
  }

  // Dispatches until `count` messages have arrived, the link broke or 5 s passed.
  HRESULT DispatchUntil(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    HRESULT result = S_OK;
    while (received_.size() < count && result == S_OK && std::chrono::steady_clock::now() < deadline) {
      result = SimConnect_CallDispatch(handle_, Collect, &received_);
      std::this_thread::yield();
    }
    return result;
  }

  std::string pipeName_;
  fs::path folder_;
  std::unique_ptr<PipeServer> server_;
  HANDLE handle_ = nullptr;
  std::vector<wire::Bytes> received_;
};

TEST_F(PipeClientTest, OpenHandshakeThenAMessageEachWayThenClose) {
  Open();

  wire::OpenMessage reply;
  reply.appName = "Pipe server";
  reply.appVersionMajor = 10;
  ASSERT_TRUE(server_->Write(wire::EncodeMessage(reply)));
  ASSERT_EQ(DispatchUntil(1), S_OK);
  ASSERT_EQ(received_.size(), 1u);
  const auto* open = reinterpret_cast<const SIMCONNECT_RECV_OPEN*>(received_[0].data());
  EXPECT_EQ(open->dwID, static_cast<DWORD>(SIMCONNECT_RECV_ID_OPEN));
  EXPECT_STREQ(open->szApplicationName, "Pipe server");
  EXPECT_EQ(open->dwApplicationVersionMajor, 10u);

  ASSERT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 7, "SimStart"), S_OK);
  const auto subscribe = server_->ReadPacket();
  ASSERT_TRUE(subscribe.has_value());
  const auto decoded = wire::DecodePacket(*subscribe);
  EXPECT_EQ(decoded.header.packetId, 2u);
  EXPECT_EQ(*decoded.packet, wire::ClientPacket(wire::SubscribeToSystemEventPacket{7, "SimStart"}));

  ASSERT_TRUE(server_->Write(wire::EncodeMessage(wire::EventMessage{0xFFFFFFFFu, 7, 42})));
  ASSERT_EQ(DispatchUntil(2), S_OK);
  ASSERT_EQ(received_.size(), 2u);
  const auto* event = reinterpret_cast<const SIMCONNECT_RECV_EVENT*>(received_[1].data());
  EXPECT_EQ(event->dwID, static_cast<DWORD>(SIMCONNECT_RECV_ID_EVENT));
  EXPECT_EQ(event->uEventID, 7u);
  EXPECT_EQ(event->dwData, 42u);

  EXPECT_EQ(SimConnect_Close(handle_), S_OK);
  handle_ = nullptr;
  EXPECT_TRUE(server_->ClientClosed());
}

TEST_F(PipeClientTest, ManyMessagesInOneWriteArriveWholeAndInOrderThroughASmallReadChunk) {
  WriteCfg("[SimConnect]\nProtocol=Pipe\nPort=" + pipeName_ + "\nMaxReceiveSize=1024\n");
  Open();
  wire::Bytes burst;
  constexpr std::uint32_t kCount = 200;  // 60 000 bytes of RECV_OPEN, each split across reads
  for (std::uint32_t i = 0; i < kCount; ++i) {
    wire::OpenMessage message;
    message.appName = "message " + std::to_string(i);
    message.appBuildMinor = i;
    const auto bytes = wire::EncodeMessage(message);
    burst.insert(burst.end(), bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(server_->Write(burst));
  ASSERT_EQ(DispatchUntil(kCount), S_OK);
  ASSERT_EQ(received_.size(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const auto* open = reinterpret_cast<const SIMCONNECT_RECV_OPEN*>(received_[i].data());
    ASSERT_EQ(open->dwApplicationBuildMinor, i);
    ASSERT_EQ(std::string(open->szApplicationName), "message " + std::to_string(i));
  }
}

// A pipe offers nothing to wait on together with an event: the wait says so
// at once instead of sleeping, and the caller looks on a timer.
TEST_F(PipeClientTest, WaitForDispatchSaysAtOnceThatAPipeHasNothingToWaitOn) {
  Open();
  auto event = platform::NamedEvent::OpenOrCreate("{pipe-client-test-" + std::to_string(::GetCurrentProcessId()) + "}");
  ASSERT_NE(event, nullptr);
  platform::NamedEvent::WaitResult waited{};
  EXPECT_EQ(SimConnect_WaitForDispatch(handle_, event.get(), platform::NamedEvent::kForever, &waited), E_FAIL);
  ASSERT_TRUE(server_->Write(wire::EncodeMessage(wire::EventMessage{0xFFFFFFFFu, 1, 0})));
  EXPECT_EQ(DispatchUntil(1), S_OK);  // dispatching is not affected
}

TEST_F(PipeClientTest, AServerThatGoesAwayBreaksTheLink) {
  Open();
  ASSERT_TRUE(server_->Write(wire::EncodeMessage(wire::EventMessage{0xFFFFFFFFu, 1, 0})));
  server_->Close();
  // What was written before the end is still delivered, then the break is reported.
  EXPECT_EQ(DispatchUntil(2), SIMCONNECT_E_LINK_BROKEN);
  EXPECT_EQ(received_.size(), 1u);
  EXPECT_EQ(SimConnect_CallDispatch(handle_, Collect, &received_), SIMCONNECT_E_LINK_BROKEN);
  EXPECT_EQ(SimConnect_SubscribeToSystemEvent(handle_, 1, "SimStart"), E_FAIL);
}

TEST_F(PipeClientTest, ShutdownFromAnotherThreadEndsSendingToAServerThatDoesNotRead) {
  Endpoint endpoint;
  endpoint.pipeName = pipeName_;
  HRESULT result = E_FAIL;
  const auto connection = Connection::Connect(endpoint, 1s, &result);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(server_->Accept());

  // The stopper lets the sender fill the pipe's buffer (64 KiB) first, or
  // gives up waiting where the sender is stuck before.
  std::atomic<int> sentCount{0};
  std::thread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    while (sentCount < 100 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    connection->Shutdown();
  });
  const auto started = std::chrono::steady_clock::now();
  HRESULT sent = S_OK;
  while (sent == S_OK && sentCount < 1000000) {
    sent = connection->Send(wire::TextPacket{SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 1.0f, 1, wire::Bytes(2000, 'x')});
    ++sentCount;
  }
  stopper.join();
  EXPECT_EQ(sent, E_FAIL);
  // Measures that the shutdown, not the stall limit, ended the blocked send.
  EXPECT_LT(std::chrono::steady_clock::now() - started, Connection::kSendStallTimeout);
}

TEST_F(PipeClientTest, AllInstancesBusyFailsWhenTheTimeoutEnds) {
  Open();  // the server's only instance now serves this client
  Endpoint endpoint;
  endpoint.pipeName = pipeName_;
  HRESULT result = S_OK;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Connection::Connect(endpoint, 300ms, &result), nullptr);
  EXPECT_TRUE(FAILED(result));
  // Measures the 300 ms limit, with room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

}  // namespace
}  // namespace simconnect

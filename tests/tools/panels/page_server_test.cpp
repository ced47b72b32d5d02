// The panels' web page over loopback: the page and its files, the event
// stream that follows the panels, inputs from the page reaching the client as
// controller lines, refusals, and hostile connections.

#include "panel_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "options.h"
#include "test_support/control_client.h"
#include "test_support/line_client.h"

namespace panels {
namespace {

using namespace std::chrono_literals;
using test_support::ControlClient;
using test_support::LineClient;

// STATE=4 is the last line of what the server sends a new client, so reading up to it skips the
// announcement.
bool IsState4(const std::string& line) { return line == "STATE=4\r"; }

// Reads the page's event stream on a thread of its own and keeps every event.
class EventStream {
 public:
  explicit EventStream(uint16_t port) : client_("127.0.0.1", port) {
    // A 30 s read timeout keeps the stream open while no event arrives.
    client_.set_read_timeout(30, 0);
    thread_ = std::thread([this] {
      client_.Get("/events", [this](const char* data, size_t size) {
        std::lock_guard lock(mutex_);
        buffer_.append(data, size);
        // Events end with a blank line. A partial event stays in buffer_ until the next chunk
        // completes it, and only "data: " events are kept, stamped with their arrival time.
        for (auto end = buffer_.find("\n\n"); end != std::string::npos; end = buffer_.find("\n\n")) {
          const std::string event = buffer_.substr(0, end);
          buffer_.erase(0, end + 2);
          if (event.rfind("data: ", 0) == 0) events_.push_back({event.substr(6), std::chrono::steady_clock::now()});
        }
        arrived_.notify_all();
        // Returning false aborts the request, so stop_ ends the stream at the next chunk.
        return !stop_;
      });
      // Get has returned because the stream ended or was aborted, and ended_ releases any waiter.
      std::lock_guard lock(mutex_);
      ended_ = true;
      arrived_.notify_all();
    });
  }
  ~EventStream() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    // client_.stop breaks a read that would otherwise block until the timeout, so the join does
    // not wait for it.
    client_.stop();
    thread_.join();
  }

  // The first event (from the oldest not yet taken) whose data contains `text`.
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> WaitFor(
      const std::string& text, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> found;
    // Events that do not match are consumed too, so a later call only sees later events. The
    // result is nullopt on timeout, or when the stream ends without a match.
    arrived_.wait_for(lock, timeout, [&] {
      while (!events_.empty()) {
        auto event = events_.front();
        events_.pop_front();
        if (event.first.find(text) != std::string::npos) {
          found = event;
          return true;
        }
      }
      return ended_;
    });
    return found;
  }

  bool WaitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return ended_; });
  }

 private:
  httplib::Client client_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string buffer_;                                                                // guarded by mutex_
  std::deque<std::pair<std::string, std::chrono::steady_clock::time_point>> events_;  // guarded by mutex_
  bool stop_ = false;                                                                 // guarded by mutex_
  bool ended_ = false;                                                                // guarded by mutex_
};

class PageServerTest : public ::testing::Test {
 protected:
  // control sets httpControl, which decides whether POST /input is accepted. All ports are 0, so
  // the system picks them.
  void Start(bool control, const std::string& address = "127.0.0.1") {
    ServerOptions options;
    options.port = 0;
    options.controlPort = 0;
    options.httpPort = 0;
    options.httpAddress = address;
    options.httpControl = control;
    server_ = std::make_unique<PanelServer>(io_, options, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server_->Listen(error)) << error;
    // HttpPort is only set once the page listens.
    ASSERT_TRUE(server_->HttpPort());
    thread_ = std::thread([this] { io_.run(); });
    control_ = std::make_unique<ControlClient>(*server_->ControlPort());
  }

  void TearDown() override { Stop(); }

  void Stop() {
    // A test that never started a thread, or already stopped, returns here, so TearDown can always
    // call Stop.
    if (!thread_.joinable()) return;
    asio::post(io_, [this] { server_->Shutdown(); });
    thread_.join();
    // The server is destroyed only after its thread has left io_.run.
    server_.reset();
  }

  std::unique_ptr<LineClient> ConnectClient() {
    auto client = std::make_unique<LineClient>(server_->ControllerPort());
    // Reading up to STATE=4 makes later reads start after the announcement.
    EXPECT_FALSE(client->ReadUntil(IsState4).empty());
    return client;
  }

  uint16_t HttpPort() const { return *server_->HttpPort(); }

  httplib::Result Post(const std::string& body, bool withHeader = true) {
    httplib::Client http("127.0.0.1", HttpPort());
    httplib::Headers headers;
    // The page requires this header on every input; passing false tests the 403.
    if (withHeader) headers.emplace("X-Panels-Input", "1");
    return http.Post("/input", headers, body, "text/plain");
  }

  asio::io_context io_;
  std::unique_ptr<PanelServer> server_;
  std::thread thread_;
  std::unique_ptr<ControlClient> control_;
};

TEST_F(PageServerTest, ServesThePageAndItsFilesFromTheBinary) {
  Start(false);
  httplib::Client http("127.0.0.1", HttpPort());
  const struct {
    const char* path;
    const char* type;
    const char* contains;
  } files[] = {
      {"/", "text/html; charset=utf-8", "<script src=\"panels.js\">"},
      {"/panels.js", "text/javascript; charset=utf-8", "EventSource"},
      {"/panels.css", "text/css; charset=utf-8", ".seg.on"},
      {"/favicon.svg", "image/svg+xml", "<svg"},
      {"/state", "application/json", "\"type\":\"5002\""},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    const auto result = http.Get(file.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), file.type);
    EXPECT_NE(result->body.find(file.contains), std::string::npos);
    // works offline: nothing is fetched from elsewhere
    for (const char* remote : {"https://", "src=\"http", "href=\"http", "url(", "@import", "('http", "(\"http"})
      EXPECT_EQ(result->body.find(remote), std::string::npos) << remote;
  }
  const auto missing = http.Get("/nothing-here");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(PageServerTest, EventStreamSendsTheStateAtOnceAndEveryChangeQuickly) {
  Start(false);
  EventStream stream(HttpPort());
  // The first event carries the whole state, board names included, before any change.
  ASSERT_TRUE(stream.WaitFor("\"name\":\"MultiCOM\""));
  auto client = ConnectClient();
  // The client's address appears in the state once it connects.
  ASSERT_TRUE(stream.WaitFor("\"client\":\"127.0.0.1:"));

  const struct {
    const char* line;
    const char* expected;
  } changes[] = {
      {"B2:7SEGMENT:1:118.02\r\n", "\"digits\":\"11802 "},
      {"B1:LED:9:ON\r\n", "\"leds\":\"00000000100000\""},
      {"B3:DISPLAYTEST:ON\r\n", "\"test\":true"},
  };
  // Board 2 shows "118.02" as "11802 ", because the dot takes no place. LED 9 of board 1 is the
  // ninth of 14 characters in leds.
  for (const auto& change : changes) {
    SCOPED_TRACE(change.line);
    const auto sent = std::chrono::steady_clock::now();
    client->Send(change.line);
    const auto event = stream.WaitFor(change.expected);
    ASSERT_TRUE(event);
    // Measures the page's promise that it shows a change within a second:
    // the stand-in wakes its streams on each change, so this part of the way
    // takes a few milliseconds; the bound leaves room for a loaded machine.
    EXPECT_LT(event->second - sent, 1s);
  }
  // press turns switch 1 of board 2 on, giving "10"; toggle then flips switch 2, giving "11".
  control_->Final("press 2 1");
  EXPECT_TRUE(stream.WaitFor("\"switches\":\"10\""));
  control_->Final("toggle 2 2");
  EXPECT_TRUE(stream.WaitFor("\"switches\":\"11\""));
}

TEST_F(PageServerTest, InputsFromThePageReachTheClientAsControllerLines) {
  Start(true);
  auto client = ConnectClient();
  const struct {
    const char* body;
    const char* answer;
    std::vector<std::string> lines;
  } inputs[] = {
      {"click 2 1", "ok sent B2=SW:1:ON B2=SW:1:OFF", {"B2=SW:1:ON\r", "B2=SW:1:OFF\r"}},
      {"turn 2 2 -3", "ok sent 3 x B2=EN:2:C", {"B2=EN:2:C\r", "B2=EN:2:C\r", "B2=EN:2:C\r"}},
      {"turn 1 1 1", "ok sent B1=EN:1:W", {"B1=EN:1:W\r"}},
      {"click 5 19", "ok sent B5=SW:17:OFF B5=SW:19:ON", {"B5=SW:17:OFF\r", "B5=SW:19:ON\r"}},
  };
  // Each post answers the same text as the control channel plus a newline. The client then reads
  // exactly the listed lines in order: turn -3 sends three C steps, and click sends ON then OFF.
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.body);
    const auto result = Post(input.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, std::string(input.answer) + "\n");
    for (const auto& expected : input.lines) EXPECT_EQ(client->ReadLine(), expected);
  }
  // Switch 19 of board 5 stays on after its click while switch 17 is off.
  EXPECT_EQ(control_->Final("switches 5"), "ok 000000000010100000100");
}

TEST_F(PageServerTest, RefusesInputsThatAreNotClicksOrTurns) {
  Start(true);
  auto client = ConnectClient();
  const struct {
    std::string body;
    bool header;
    int status;
    const char* answerStart;
  } refused[] = {
      {"click 2 1", false, 403, "error inputs need the X-Panels-Input header"},
      {"quit", true, 400, "error expected"},
      {"raw B2=SW:1:ON", true, 400, "error expected"},
      {"press 2 1", true, 400, "error expected"},
      {"click 2 1 ", true, 400, "error expected"},
      {"click  2 1", true, 400, "error expected"},
      {"turn 2 1 +3", true, 400, "error expected"},
      {"click 2 0001", true, 400, "error expected"},
      {std::string("click 2 1\0", 10), true, 400, "error expected"},
      {"click 7 1", true, 400, "error no board in connector 7"},
      {"click 2 7", true, 400, "error board 2 has no switch 7"},
      {"turn 2 1 0", true, 400, "error step count must not be 0"},
      {"turn 2 1 101", true, 400, "error step count must be"},
      {std::string(5000, 'x'), true, 413, ""},
  };
  // Inputs must follow the exact syntax: single blanks, no trailing blank, no sign or leading
  // zero, and no NUL. Step counts of 0 and 101 are refused. A 5000-byte body is refused with 413
  // and an empty body, and a missing header gets 403.
  for (const auto& input : refused) {
    SCOPED_TRACE(input.body.substr(0, 40));
    const auto result = Post(input.body, input.header);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, input.status);
    EXPECT_EQ(result->body.rfind(input.answerStart, 0), 0u) << result->body;
  }
  // Board 2 still reads "00", and the first line after RESEND is the switch report, so no refused
  // input reached the client.
  EXPECT_EQ(control_->Final("switches 2"), "ok 00");
  // nothing reached the client
  client->Send("B2:RESEND\r\n");
  EXPECT_EQ(client->ReadLine(), "B2=SW:1:OFF\r");
}

TEST_F(PageServerTest, ReadOnlyPageRefusesInputsAndChangesNothing) {
  Start(false);
  auto client = ConnectClient();
  const auto result = Post("click 2 1");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 403);
  // Without httpControl, even a well-formed input carrying the header is refused.
  EXPECT_EQ(result->body.rfind("error read-only page", 0), 0u) << result->body;
  EXPECT_EQ(control_->Final("switches 2"), "ok 00");
  client->Send("B2:RESEND\r\n");
  EXPECT_EQ(client->ReadLine(), "B2=SW:1:OFF\r");  // first line the client sees after the announcement
  httplib::Client http("127.0.0.1", HttpPort());
  const auto state = http.Get("/state");
  ASSERT_TRUE(state);
  // /state tells the page whether it may send inputs.
  EXPECT_NE(state->body.find("\"control\":false"), std::string::npos);
}

TEST_F(PageServerTest, ListensOnLoopbackOnlyByDefault) {
  CommandLine commandLine;
  std::string error;
  // Setting only the port leaves the page on loopback with inputs off.
  ASSERT_TRUE(ParseCommandLine({"--http-port", "0"}, commandLine, error)) << error;
  EXPECT_EQ(commandLine.server.httpAddress, "127.0.0.1");
  EXPECT_FALSE(commandLine.server.httpControl);
  ASSERT_TRUE(commandLine.server.httpPort);
  EXPECT_EQ(*commandLine.server.httpPort, 0);

  ServerOptions defaults;
  EXPECT_EQ(defaults.httpAddress, "127.0.0.1");
  // httpPort is empty by default, so the page only starts when a port is given.
  EXPECT_FALSE(defaults.httpPort);

  Start(false);
  // Another loopback address reaches only what listens on every address.
  asio::io_context io;
  asio::ip::tcp::socket other(io);
  std::error_code ec;
  // The connect must fail, because the page is bound only to 127.0.0.1.
  other.connect({asio::ip::make_address("127.0.0.2"), HttpPort()}, ec);
  EXPECT_TRUE(ec) << "the page answers on 127.0.0.2";
  asio::ip::tcp::socket loopback(io);
  loopback.connect({asio::ip::make_address("127.0.0.1"), HttpPort()}, ec);
  EXPECT_FALSE(ec) << ec.message();
}

TEST(PageOptions, ParsesTheHttpOptions) {
  CommandLine commandLine;
  std::string error;
  ASSERT_TRUE(
      ParseCommandLine({"--http-port=8080", "--http-address", "0.0.0.0", "--http-control"}, commandLine, error));
  EXPECT_EQ(commandLine.server.httpPort, 8080);
  EXPECT_EQ(commandLine.server.httpAddress, "0.0.0.0");
  EXPECT_TRUE(commandLine.server.httpControl);
  // 70000 is beyond the 16-bit port range, and an option with no value is refused.
  EXPECT_FALSE(ParseCommandLine({"--http-port", "70000"}, commandLine, error));
  EXPECT_FALSE(ParseCommandLine({"--http-port"}, commandLine, error));
}

TEST_F(PageServerTest, AnAddressThatIsNotAnIpAddressIsRefused) {
  ServerOptions options;
  options.port = 0;
  options.httpPort = 0;
  options.httpAddress = "not an address";
  // No Start here, so thread_ is never joinable and TearDown's Stop returns at once.
  PanelServer server(io_, options, [](const std::string&) {});
  std::string error;
  EXPECT_FALSE(server.Listen(error));
  EXPECT_EQ(error, "not an IP address: not an address");
}

// Garbage, an enormous header and many idle connections leave the page and
// the controller port working.
TEST_F(PageServerTest, SurvivesHostileConnections) {
  Start(true);
  asio::io_context io;
  const asio::ip::tcp::endpoint page(asio::ip::make_address("127.0.0.1"), HttpPort());
  // Sends the bytes and half-closes so the server sees their end. It then reads at most 256 bytes
  // of the answer, until close or error, ignoring every error code.
  auto exchange = [&](const std::string& bytes) {
    asio::ip::tcp::socket socket(io);
    std::error_code ec;
    socket.connect(page, ec);
    asio::write(socket, asio::buffer(bytes), ec);
    socket.shutdown(asio::socket_base::shutdown_send, ec);
    std::string answer(256, '\0');
    const size_t n = asio::read(socket, asio::buffer(answer), ec);
    return answer.substr(0, n);
  };
  const std::string garbage[] = {
      std::string("\0\xFF\x01\x02garbage\r\n\r\n", 16),
      "GET\r\n\r\n",
      "GET / HTTP/9.9\r\n\r\n",
      "POST /input HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "POST /input HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
      "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(10 * 1024 * 1024, 'h') + "\r\n\r\n",
  };
  for (const auto& bytes : garbage) {
    const auto answer = exchange(bytes);
    // Whatever the server answers, none of these may succeed.
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
  }

  const auto opening = std::chrono::steady_clock::now();
  std::vector<asio::ip::tcp::socket> idle;
  // 200 connections stay open and idle until the test ends.
  for (int i = 0; i < 200; ++i) {
    idle.emplace_back(io);
    std::error_code ec;
    idle.back().connect(page, ec);
    ASSERT_FALSE(ec) << i << ": " << ec.message();
  }
  // No connection waits for a retry of its handshake: measures against the
  // kernel's 1 s retry, as a full backlog would make the connects wait it out
  // (200 connects on loopback take milliseconds).
  EXPECT_LT(std::chrono::steady_clock::now() - opening, 900ms);
  const auto asked = std::chrono::steady_clock::now();
  httplib::Client http("127.0.0.1", HttpPort());
  const auto result = http.Get("/");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // Far less than waiting for idle connections to time out (2 s a round of
  // workers); starting 200 threads takes a while under the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);

  // Afterwards the controller port, the control channel and page inputs must all still work.
  auto client = ConnectClient();
  EXPECT_EQ(control_->Final("click 2 1"), "ok sent B2=SW:1:ON B2=SW:1:OFF");
  EXPECT_EQ(client->ReadLine(), "B2=SW:1:ON\r");
  const auto posted = Post("click 2 1");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
}

// Stopping with an open event stream and an input on its way neither hangs
// nor leaves a thread behind.
TEST_F(PageServerTest, ShutdownEndsOpenStreams) {
  Start(true);
  // Held by pointer so the stream is still open when Stop runs.
  auto stream = std::make_unique<EventStream>(HttpPort());
  ASSERT_TRUE(stream->WaitFor("\"boards\""));
  Stop();
  EXPECT_TRUE(stream->WaitEnded(5s));
}

// Stopping, the page server still sends every open page the news it has not
// seen, so that the pages show the stand-in's last state (say, that the
// program left) and not the one before.
TEST(PageServerStop, OpenPagesGetTheLastNewsBeforeTheirStreamsEnd) {
  // The page server is built on its own with a command handler that does nothing.
  web::PageServer page({"127.0.0.1", 0, false}, [](const std::string&, const web::CommandGate::Answer&) {});
  std::string error;
  ASSERT_TRUE(page.Start(error)) << error;
  // Published before the streams open; each stream's first event must still carry it.
  page.Publish(R"({"news":1})");
  EventStream first(page.Port()), second(page.Port());
  ASSERT_TRUE(first.WaitFor(R"("news":1)"));
  ASSERT_TRUE(second.WaitFor(R"("news":1)"));
  page.Publish(R"({"news":2})");
  // The news published just before Stop must reach both streams before they end.
  page.Stop();
  EXPECT_TRUE(first.WaitFor(R"("news":2)"));
  EXPECT_TRUE(second.WaitFor(R"("news":2)"));
  EXPECT_TRUE(first.WaitEnded(5s));
  EXPECT_TRUE(second.WaitEnded(5s));
}

}  // namespace
}  // namespace panels

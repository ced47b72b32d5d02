#include "platform/async_socket.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/condition_waiter.h"
#include "platform/socket_errors.h"
#include "platform/worker_thread.h"

namespace {

using asio::ip::tcp;

// The far end: a listening socket on a free loopback port.
class Listener {
 public:
  Listener() : acceptor_(context_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}
  unsigned short Port() const { return acceptor_.local_endpoint().port(); }
  tcp::socket Accept() {
    tcp::socket peer(context_);
    acceptor_.accept(peer);
    return peer;
  }

 private:
  asio::io_context context_;
  tcp::acceptor acceptor_;
};

struct Event {
  std::string kind;
  int code;
  bool onOwner;
  bool operator==(const Event&) const = default;
};

struct Record {
  ConditionWaiter waiter;
  std::thread::id owner;
  std::vector<Event> events;
  std::string received;

  bool Has(const std::string& kind) {
    for (const Event& e : events)
      if (e.kind == kind) return true;
    return false;
  }
};

class TestSocket : public platform::AsyncSocket {
 public:
  explicit TestSocket(Record& record) : record_(record) {}

 protected:
  void OnConnect(int code) override { Note("connect", code); }
  void OnReceive(int code) override {
    char buffer[4096];
    const int n = Receive(buffer, sizeof buffer);
    if (n > 0) record_.waiter.Update([&] { record_.received.append(buffer, static_cast<std::size_t>(n)); });
    (void)code;
  }
  void OnClose(int code) override { Note("close", code); }

 private:
  void Note(const std::string& kind, int code) {
    record_.waiter.Update([&] { record_.events.push_back({kind, code, std::this_thread::get_id() == record_.owner}); });
  }
  Record& record_;
};

// Owns a TestSocket the way the socket thread owns the controller socket.
class SocketThread : public platform::WorkerThread {
 public:
  explicit SocketThread(Record& record) : record_(record) {
    EXPECT_TRUE(CreateThread());
    record_.waiter.WaitFor([this] { return ready_; });
  }
  ~SocketThread() override {
    PostQuit();
    Wait();
  }
  TestSocket& Socket() { return *socket_; }
  bool created = false;

 protected:
  bool InitInstance() override {
    auto socket = std::make_unique<TestSocket>(record_);
    const bool ok = socket->Create();
    record_.waiter.Update([&] {
      record_.owner = std::this_thread::get_id();
      socket_ = std::move(socket);
      created = ok;
      ready_ = true;
    });
    return true;
  }
  int ExitInstance() override {
    socket_.reset();
    return 0;
  }

 private:
  Record& record_;
  std::unique_ptr<TestSocket> socket_;
  bool ready_ = false;
};

bool StartConnect(TestSocket& socket, const std::string& host, unsigned port) {
  return !socket.Connect(host, port) && platform::AsyncSocket::GetLastError() == platform::kWSAEWOULDBLOCK;
}

TEST(AsyncSocket, EventsRunOnTheOwningThread) {
  Listener listener;
  Record record;
  SocketThread thread(record);
  ASSERT_TRUE(thread.created);
  ASSERT_TRUE(StartConnect(thread.Socket(), "127.0.0.1", listener.Port()));
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("connect"); }));

  asio::write(peer, asio::buffer(std::string("hello\n")));
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.received == "hello\n"; }));
  peer.close();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("close"); }));
  EXPECT_EQ(record.waiter.Read([&] { return record.events; }),
            (std::vector<Event>{{"connect", 0, true}, {"close", 0, true}}));
}

TEST(AsyncSocket, ResolvesAHostName) {
  Listener listener;
  Record record;
  SocketThread thread(record);
  ASSERT_TRUE(StartConnect(thread.Socket(), "localhost", listener.Port()));
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("connect"); }));
  EXPECT_EQ(record.waiter.Read([&] { return record.events[0].code; }), 0);
}

TEST(AsyncSocket, RefusedConnectionIsReportedAs10061) {
  unsigned short port = 0;
  {
    Listener closed;
    port = closed.Port();
  }
  Record record;
  SocketThread thread(record);
  ASSERT_TRUE(StartConnect(thread.Socket(), "127.0.0.1", port));
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("connect"); }));
  EXPECT_EQ(record.waiter.Read([&] { return record.events; }),
            (std::vector<Event>{{"connect", platform::kWSAECONNREFUSED, true}}));
}

TEST(AsyncSocket, ResetByPeerIsReportedAs10054) {
  Listener listener;
  Record record;
  SocketThread thread(record);
  ASSERT_TRUE(StartConnect(thread.Socket(), "127.0.0.1", listener.Port()));
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("connect"); }));
  peer.set_option(asio::socket_base::linger(true, 0));
  peer.close();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("close"); }));
  EXPECT_EQ(record.waiter.Read([&] { return record.events.back(); }), (Event{"close", platform::kWSAECONNRESET, true}));
}

TEST(AsyncSocket, MisuseFailsWithTheWinsockNumbers) {
  TestSocket* socket = nullptr;
  Record record;
  TestSocket unowned(record);
  EXPECT_FALSE(unowned.Create());  // this thread runs no loop
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSANOTINITIALISED);
  EXPECT_FALSE(unowned.Connect("127.0.0.1", 1));
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAENOTSOCK);

  SocketThread thread(record);
  socket = &thread.Socket();
  EXPECT_EQ(socket->Send("x", 1), -1);
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAENOTCONN);
  EXPECT_FALSE(socket->Connect("127.0.0.1", 70000));
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAEINVAL);

  Listener listener;
  ASSERT_TRUE(StartConnect(*socket, "127.0.0.1", listener.Port()));
  EXPECT_FALSE(socket->Connect("127.0.0.1", listener.Port()));
  const int second = platform::AsyncSocket::GetLastError();
  EXPECT_TRUE(second == platform::kWSAEALREADY || second == platform::kWSAEISCONN) << second;
}

// A name is looked up in the background: Connect returns at once and the
// outcome, found or not, arrives as OnConnect on the owning thread.
TEST(AsyncSocket, NamesAreLookedUpWithoutBlockingTheCaller) {
  Listener listener;
  Record record;
  SocketThread thread(record);
  EXPECT_FALSE(thread.Socket().Connect("localhost", listener.Port()));
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAEWOULDBLOCK);
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("connect"); }));
  EXPECT_EQ(record.waiter.Read([&] { return record.events.front(); }), (Event{"connect", 0, true}));

  Record unknownRecord;
  SocketThread unknown(unknownRecord);
  EXPECT_FALSE(unknown.Socket().Connect("no-such-controller.invalid", listener.Port()));
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAEWOULDBLOCK);
  ASSERT_TRUE(unknownRecord.waiter.WaitFor([&] { return unknownRecord.Has("connect"); }, std::chrono::seconds(30)));
  EXPECT_EQ(unknownRecord.waiter.Read([&] { return unknownRecord.events.front(); }),
            (Event{"connect", platform::kWSAHOST_NOT_FOUND, true}));
  // The socket can try again after a failed lookup.
  EXPECT_FALSE(unknown.Socket().Connect("127.0.0.1", listener.Port()));
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAEWOULDBLOCK);
  tcp::socket second = listener.Accept();
  ASSERT_TRUE(unknownRecord.waiter.WaitFor([&] { return unknownRecord.events.size() == 2; }));
}

// A peer that does not read makes sends wait; they are completed in order
// once it reads, and concurrent senders never mix their bytes.
TEST(AsyncSocket, SendsToASlowPeerAreCompletedWithoutInterleaving) {
  Listener listener;
  Record record;
  SocketThread thread(record);
  ASSERT_TRUE(StartConnect(thread.Socket(), "127.0.0.1", listener.Port()));
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("connect"); }));

  constexpr int kSenders = 4;
  constexpr int kLines = 2000;
  const std::string filler(200, 'x');
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = std::to_string(s) + ":" + std::to_string(i) + ":" + filler + "\r\n";
        ASSERT_EQ(thread.Socket().Send(line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
      }
    });
  }
  for (std::thread& t : senders) t.join();  // all accepted before the peer read anything

  std::map<int, int> next;
  int lines = 0;
  asio::streambuf input;
  while (lines < kSenders * kLines) {
    asio::read_until(peer, input, "\r\n");
    std::istream in(&input);
    std::string line;
    std::getline(in, line);
    ASSERT_FALSE(line.empty());
    line.pop_back();  // '\r'
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const int sender = std::stoi(line.substr(0, first));
    ASSERT_EQ(std::stoi(line.substr(first + 1, second - first - 1)), next[sender]++) << line;
    ASSERT_EQ(line.substr(second + 1), filler);
    ++lines;
  }
}

TEST(AsyncSocket, SendRefusesMoreThanTheQueueBound) {
  Listener listener;
  Record record;
  SocketThread thread(record);
  ASSERT_TRUE(StartConnect(thread.Socket(), "127.0.0.1", listener.Port()));
  tcp::socket peer = listener.Accept();
  ASSERT_TRUE(record.waiter.WaitFor([&] { return record.Has("connect"); }));

  const std::string block(64 * 1024, 'y');
  int result = 0;
  std::size_t accepted = 0;
  // The kernel's buffers take some megabytes first; the bound must show within 64 MB.
  while (accepted < 64u * 1024 * 1024) {
    result = thread.Socket().Send(block.data(), static_cast<int>(block.size()));
    if (result < 0) break;
    accepted += block.size();
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(platform::AsyncSocket::GetLastError(), platform::kWSAENOBUFS);
}

}  // namespace

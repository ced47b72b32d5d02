#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/write.hpp>

#include "line_assembler.h"
#include "receive_stamp.h"

namespace panels {

// A line-based peer over a stream: a TCP socket, or standard input with the
// answers going to a writer given at construction. Reads bounded lines, hands
// them out one at a time (reading can be paused while a line is being
// answered), and writes queued text in order. Everything runs on the
// executor's one thread. Each line comes with its arrival: on a TCP socket
// the kernel's receive stamp of the segment that completed it, so a read
// that is late does not make the line look late.
template <class Stream>
class BasicLineConnection : public std::enable_shared_from_this<BasicLineConnection<Stream>> {
 public:
  struct Handlers {
    std::function<void(std::string_view, const LineArrival&)> line;  // without LF
    std::function<void()> overlong;
    std::function<void()> closed;  // peer closed, error, or queue overflow; not after Close()
  };

  using Writer = std::function<void(std::string_view)>;

  // Without a writer, text is written to the stream itself.
  BasicLineConnection(Stream input, size_t maxLine, size_t maxQueuedBytes, Writer writer = {})
      : input_(std::move(input)), writer_(std::move(writer)), assembler_(maxLine), maxQueuedBytes_(maxQueuedBytes) {}

  ~BasicLineConnection() { CloseStreams(); }

  void Start(Handlers handlers) {
    handlers_ = std::move(handlers);
    if constexpr (kStamped) stamped_ = EnableReceiveStamps(input_.native_handle());
    ReadMore();
  }

  // Queues each line followed by the line end.
  void Send(const std::vector<std::string>& lines, std::string_view ending) {
    if (!open_) return;
    if (writer_) {
      for (const auto& line : lines) writer_(line + std::string(ending));
      return;
    }
    for (const auto& line : lines) {
      queuedBytes_ += line.size() + ending.size();
      queue_.push_back(line + std::string(ending));
    }
    if (queuedBytes_ > maxQueuedBytes_) return Fail();  // the peer does not read
    WriteNext();
  }

  void Pause() { paused_ = true; }
  void Resume() {
    paused_ = false;
    if (!dispatching_) Dispatch();
  }

  // Ends the connection without calling the closed handler.
  void Close() {
    if (!open_) return;
    open_ = false;
    queue_.clear();
    CloseStreams();
  }

  bool IsOpen() const { return open_; }

  std::string PeerAddress() const {
    if constexpr (std::is_same_v<Stream, asio::ip::tcp::socket>) {
      std::error_code ec;
      const auto endpoint = input_.remote_endpoint(ec);
      if (!ec) return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    }
    return "local";
  }

 private:
  static constexpr bool kStamped = std::is_same_v<Stream, asio::ip::tcp::socket>;

  void ReadMore() {
    if (!open_ || reading_) return;
    reading_ = true;
    if constexpr (kStamped) {
      input_.async_wait(asio::socket_base::wait_read, [self = this->shared_from_this()](const std::error_code& ec) {
        self->reading_ = false;
        if (!self->open_) return;
        if (ec) return self->Fail();
        self->ReadStampedNow();
      });
    } else {
      input_.async_read_some(
          asio::buffer(buffer_), [self = this->shared_from_this()](const std::error_code& ec, size_t n) {
            self->reading_ = false;
            if (!self->open_) return;
            if (ec) return self->Fail();
            self->Take(std::string_view(self->buffer_.data(), n), {std::chrono::steady_clock::now(), false});
            self->Dispatch();
          });
    }
  }

  void ReadStampedNow() {
    const StampedRead read = ReadStamped(input_.native_handle(), buffer_);
    if (read.bytes < 0 && (read.error == EAGAIN || read.error == EWOULDBLOCK || read.error == EINTR)) return ReadMore();
    if (read.bytes <= 0) return Fail();
    const std::string_view bytes(buffer_.data(), static_cast<size_t>(read.bytes));
    const size_t before = lines_.size();
    Take(bytes, {read.arrived.value_or(read.readAt), false});
    // The stamp is the last segment's: only a line that ends the read, with
    // nothing after it (a full buffer may have left more behind), has it as
    // its own arrival. Lines before it arrived no later.
    if (stamped_ && read.arrived && bytes.size() < buffer_.size() && bytes.back() == '\n' && lines_.size() > before &&
        lines_.back().line) {
      lines_.back().arrival.exact = true;
    }
    Dispatch();
  }

  void Take(std::string_view bytes, const LineArrival& arrival) {
    assembler_.Feed(
        bytes,
        [&](std::string_view line) {
          lines_.push_back({std::string(line), arrival});
        },
        [&] {
          lines_.push_back({std::nullopt, arrival});
        });
  }

  // Hands out queued lines until paused; reads more once all are handled.
  void Dispatch() {
    auto self = this->shared_from_this();  // a handler may drop the last owner
    dispatching_ = true;
    while (open_ && !paused_ && !lines_.empty()) {
      Received received = std::move(lines_.front());
      lines_.pop_front();
      if (received.line) {
        handlers_.line(*received.line, received.arrival);
      } else if (handlers_.overlong) {
        handlers_.overlong();
      }
    }
    dispatching_ = false;
    if (open_ && !paused_ && lines_.empty()) ReadMore();
  }

  void WriteNext() {
    if (!open_ || writing_ || queue_.empty()) return;
    writing_ = true;
    asio::async_write(input_, asio::buffer(queue_.front()),
                      [self = this->shared_from_this()](const std::error_code& ec, size_t) {
                        self->writing_ = false;
                        if (!self->open_) return;
                        if (ec) return self->Fail();
                        self->queuedBytes_ -= self->queue_.front().size();
                        self->queue_.pop_front();
                        self->WriteNext();
                      });
  }

  void Fail() {
    if (!open_) return;
    Close();
    if (handlers_.closed) handlers_.closed();
  }

  void CloseStreams() {
    std::error_code ec;
    if constexpr (std::is_same_v<Stream, asio::ip::tcp::socket>) {
      input_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      input_.close(ec);
    } else {
      // standard input stays open for the process
      if (input_.is_open()) input_.release();
    }
  }

  Stream input_;
  Writer writer_;
  LineAssembler assembler_;
  size_t maxQueuedBytes_;
  Handlers handlers_;
  std::array<char, 4096> buffer_{};
  struct Received {
    std::optional<std::string> line;  // nullopt: an overlong line
    LineArrival arrival;
  };
  std::deque<Received> lines_;
  std::deque<std::string> queue_;
  size_t queuedBytes_ = 0;
  bool open_ = true;
  bool reading_ = false;
  bool writing_ = false;
  bool paused_ = false;
  bool dispatching_ = false;
  bool stamped_ = false;  // the kernel stamps what arrives
};

using TcpLineConnection = BasicLineConnection<asio::ip::tcp::socket>;
using StdioLineConnection = BasicLineConnection<asio::posix::stream_descriptor>;

}  // namespace panels

#include "simconnect_listener.h"

#include <array>
#include <deque>

namespace zelsim {

namespace wire = simconnect::wire;

class SimConnectListener::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(SimConnectListener& owner, asio::ip::tcp::socket socket, ClientId id)
      : owner_(owner), socket_(std::move(socket)), id_(id) {}

  void Start() { Read(); }

  void Write(wire::Bytes message) {
    if (closing_ || overflowed_) return;
    queuedBytes_ += message.size();
    if (queuedBytes_ > kMaxQueuedBytes) {
      // Dropping is deferred: the core is in the middle of sending.
      overflowed_ = true;
      asio::post(owner_.io_, [self = shared_from_this()] { self->Fail("it does not read its messages"); });
      return;
    }
    queue_.push_back(std::move(message));
    if (queue_.size() == 1) WriteFront();
  }

  // Graceful: what is queued is still written, then the socket closes.
  void Close(bool abrupt) {
    if (closing_ && !abrupt) return;
    closing_ = true;
    if (abrupt || queue_.empty()) {
      Shut(abrupt);
    }
  }

 private:
  void Read() {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(buffer_), [this, self](const asio::error_code& ec, std::size_t n) {
      if (closing_) return DrainAfterClose(ec);
      if (ec) return Fail(ec == asio::error::eof ? "closed by the client" : ec.message());
      framer_.Append(wire::ByteView(buffer_.data(), n));
      wire::ByteView packet;
      while (!closing_) {
        const auto status = framer_.Next(packet);
        if (status == wire::MessageFramer::Status::NeedMore) break;
        if (status == wire::MessageFramer::Status::Error) {
          owner_.core_->RejectStream(id_, "bad size field");
          break;
        }
        owner_.core_->HandlePacket(id_, packet);
      }
      owner_.onActivity_();
      if (!closing_) {
        Read();
      } else {
        DrainAfterClose({});  // a packet of this read closed the session
      }
    });
  }

  void WriteFront() {
    auto self = shared_from_this();
    // The front buffer stays alive until this write completes, whatever happens meanwhile.
    asio::async_write(socket_, asio::buffer(queue_.front()), [this, self](const asio::error_code& ec, std::size_t) {
      if (ec || !socket_.is_open()) {
        queue_.clear();
        queuedBytes_ = 0;
        if (ec && !closing_) Fail(ec.message());
        return;
      }
      queuedBytes_ -= queue_.front().size();
      queue_.pop_front();
      if (!queue_.empty()) {
        WriteFront();
      } else if (closing_) {
        Shut(false);
      }
    });
  }

  // The link broke under us: the core forgets the client.
  void Fail(const std::string& why) {
    if (closing_) return;
    closing_ = true;
    owner_.sessions_.erase(id_);
    owner_.core_->Disconnect(id_, why);
    owner_.onActivity_();
    Shut(true);
  }

  void Shut(bool abrupt) {
    if (!socket_.is_open()) return;
    asio::error_code ignored;
    if (abrupt) {
      socket_.set_option(asio::socket_base::linger(true, 0), ignored);
      socket_.close(ignored);
      return;
    }
    // Half close: the end of the stream follows the queued messages. Closing
    // with client data still unread would reset the link, and the reset can
    // destroy the last messages (a quit) before the client reads them; so what
    // the client still sends is read and dropped until it closes its side.
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }

  // The read loop of a closing session: drops what arrives until the client
  // closes or the link fails, then closes the socket.
  void DrainAfterClose(const asio::error_code& ec) {
    if (!socket_.is_open()) return;
    if (ec) {
      asio::error_code ignored;
      socket_.close(ignored);
      return;
    }
    Read();
  }

  SimConnectListener& owner_;
  asio::ip::tcp::socket socket_;
  ClientId id_;
  std::array<std::uint8_t, 16384> buffer_{};
  wire::MessageFramer framer_{wire::MessageFramer::Direction::ClientToServer};
  std::deque<wire::Bytes> queue_;
  std::size_t queuedBytes_ = 0;
  bool closing_ = false;
  bool overflowed_ = false;
};

SimConnectListener::SimConnectListener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, Logger log,
                                       std::function<void()> onActivity)
    : io_(io), acceptor_(io), log_(std::move(log)), onActivity_(std::move(onActivity)) {
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
}

SimConnectListener::~SimConnectListener() = default;

void SimConnectListener::Start(SimulatorCore& core) {
  core_ = &core;
  Accept();
}

void SimConnectListener::Stop() {
  asio::error_code ignored;
  acceptor_.close(ignored);
  auto sessions = std::move(sessions_);
  sessions_.clear();
  for (auto& [id, session] : sessions) session->Close(true);
}

void SimConnectListener::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      asio::error_code peerError;
      const auto peer = socket.remote_endpoint(peerError);
      const std::string peerText =
          peerError ? std::string("?") : peer.address().to_string() + ":" + std::to_string(peer.port());
      socket.set_option(asio::ip::tcp::no_delay(true), peerError);
      const ClientId id = core_->Connect(peerText);
      auto session = std::make_shared<Session>(*this, std::move(socket), id);
      sessions_[id] = session;
      session->Start();
      onActivity_();
    } else {
      log_("accept failed: " + ec.message());
    }
    Accept();
  });
}

void SimConnectListener::Send(ClientId client, wire::Bytes message) {
  const auto it = sessions_.find(client);
  if (it != sessions_.end()) it->second->Write(std::move(message));
}

void SimConnectListener::Close(ClientId client, bool abrupt) {
  const auto it = sessions_.find(client);
  if (it == sessions_.end()) return;
  auto session = it->second;
  sessions_.erase(it);
  session->Close(abrupt);
}

}  // namespace zelsim

// The connection to the Ethernet I/O controller. It cuts the received text
// into lines, keeps the controller's record and the table of boards in its
// connectors, and raises the connected, closed and state notifications to
// the notify window. Its events run on the socket thread that created it.
#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "controller/ZelnoraBoard.h"
#include "controller/ZelnoraSendQueue.h"
#include "platform/async_socket.h"
#include "platform/message_window.h"

class CZelnoraSocket : public platform::AsyncSocket {
 public:
  // Text kept while waiting for a line feed; a longer line is dropped.
  static constexpr std::size_t kMaxPendingText = std::size_t{64} * 1024;
  // Bytes read per read event.
  static constexpr int kReadSize = 4096;

  // `notifyWindow` may be null: then nothing is raised. The platform socket
  // itself is made afterwards with Create, on the socket thread.
  explicit CZelnoraSocket(platform::WindowHandle notifyWindow);
  // Lets go of every board, then closes the socket.
  ~CZelnoraSocket() override;

  // Any thread. A board stays usable by those who hold it after it is
  // replaced or the socket ends, but its commands then fail (no socket).
  std::shared_ptr<CZelnoraBoard> GetBoard(int connector) const;
  bool HasBoard(int connector) const;
  int GetBoardCount() const;

  // The controller record, any thread.
  int GetId() const;
  std::string GetClient() const;
  std::string GetCopyright() const;
  std::string GetVersion() const;
  std::string GetFirmware() const;
  std::string GetName() const;
  std::string GetDescription() const;
  std::string GetSerial() const;
  int GetState() const;
  // Received text not yet cut into lines. Only on the thread that receives
  // (the socket thread, or whoever calls HandleReceivedText): the text is
  // that thread's alone and has no lock.
  std::string GetPendingText() const;
  // Unique among the sockets of this process (never reused); the closed
  // notification carries it so a receiver can tell an old socket's close from
  // the current one's.
  unsigned GetConnectionNumber() const { return connectionNumber_; }

  // Any thread: hands a command line to the send queue, which writes it on
  // the socket thread with the room `pacing` asks for (see
  // CZelnoraSendQueue). Returns the line's length, or -1 and the last socket
  // error: kWSAENOBUFS when too many lines wait, kWSAENOTSOCK when the socket
  // thread has ended. Whether the line then reaches the wire is not reported.
  int QueueLine(std::string line, const CZelnoraSendQueue::Target& target, CZelnoraSendQueue::Pacing pacing = {});
  // Any thread: the next line queued waits `gap` longer.
  void QueueGap(std::chrono::milliseconds gap);
  // See CZelnoraSendQueue::Waiter.
  CZelnoraSendQueue::WrittenWaiter LinesWrittenWaiter() const { return sendQueue_.Waiter(); }

  // Socket thread: the receive path after a read. Takes the text up to its
  // first NUL, processes every complete line and keeps the rest.
  void HandleReceivedText(const char* data, std::size_t length);

 protected:
  void OnReceive(int errorCode) override;
  void OnConnect(int errorCode) override;
  void OnClose(int errorCode) override;

 private:
  void ProcessLine(std::string_view line);
  void AnnounceBoard(const std::string& value);
  void ChangeState(const std::string& value);
  void SetText(std::string CZelnoraSocket::*field, const std::string& value);

  const platform::WindowHandle notifyWindow_;
  const unsigned connectedMessage_;
  const unsigned closedMessage_;
  const unsigned stateMessage_;
  const unsigned connectionNumber_;

  // Made on the socket thread, which writes its lines.
  CZelnoraSendQueue sendQueue_;

  // Socket thread only.
  std::string pending_;
  bool droppingLine_ = false;  // skipping the rest of an oversized line

  mutable std::mutex recordLock_;  // guards the record and boards_; never held while notifying
  int id_ = -1;
  std::string client_ = "Unknown";
  std::string copyright_ = "Copyright (c) Zelnora. All rights reserved.";
  std::string version_ = "Not Set";
  std::string firmware_;
  std::string name_ = "Unknown";
  std::string description_;
  std::string serial_;
  int state_ = 0;
  std::map<int, std::shared_ptr<CZelnoraBoard>> boards_;
};

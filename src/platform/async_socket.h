// A non-blocking IPv4 TCP client socket in the manner of the framework's
// asynchronous socket: its events (OnConnect, OnReceive, OnClose) run on the
// thread that created it, which must be running a WorkerThread loop. Failures
// return false or -1 and set the calling thread's last socket error
// (socket_errors.h) to a Windows Sockets number.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class AsyncSocket {
 public:
  // Bytes that may wait for a slow peer before Send refuses more.
  static constexpr std::size_t kMaxQueuedBytes = 1u << 20;

  AsyncSocket();
  // Closes the socket. Runs on the owning thread, before that thread's
  // WorkerThread object is destroyed.
  virtual ~AsyncSocket();
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  // Creates the stream socket, bound to any local port, and makes the calling
  // thread its owner. kWSANOTINITIALISED when the thread runs no WorkerThread.
  [[nodiscard]] bool Create();

  // Any thread. Starts a connection to `host` (a dotted address, or a name
  // that is looked up in the background) and `port`. The attempt never
  // completes at once: false with kWSAEWOULDBLOCK means it is under way and
  // OnConnect reports its outcome (kWSAHOST_NOT_FOUND for a name that cannot be
  // resolved). Other errors: kWSAEINVAL for an empty host or a port above
  // 65535, kWSAENOTSOCK before Create or after Close, kWSAEALREADY while an
  // attempt is under way, kWSAEISCONN when connected.
  [[nodiscard]] bool Connect(const std::string& host, unsigned port);

  // Any thread. Takes all `length` bytes as one piece: bytes of concurrent
  // calls never interleave, and what the connection cannot take at once is
  // written later by the owning thread, in order. Returns `length`, or -1 with
  // kWSAENOTCONN when not connected, kWSAENOBUFS when more than kMaxQueuedBytes
  // would wait, or the connection's error. `flags` must be 0.
  [[nodiscard]] int Send(const void* data, int length, int flags = 0);

  // Owning thread, normally inside OnReceive: reads at most `length` bytes
  // that have arrived. Returns the count, 0 when the peer has closed, or -1
  // with kWSAEWOULDBLOCK when nothing is there yet (or the connection's error).
  [[nodiscard]] int Receive(void* buffer, int length, int flags = 0);

  // Owning thread. Ends the connection; no event follows (not even OnClose).
  void Close();

  // The calling thread's last socket error.
  static int GetLastError();

 protected:
  // 0 when connected, else the reason the attempt failed (10061 refused, ...).
  virtual void OnConnect(int errorCode);
  // Data (or the peer's close) has arrived: read it with Receive. Called again
  // while unread data remains.
  virtual void OnReceive(int errorCode);
  // The peer closed (0) or the connection broke (its error).
  virtual void OnClose(int errorCode);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // pending events hold it weakly
};

}  // namespace platform

// A bare SimConnect server on a named pipe for client tests: one instance,
// one client, overlapped I/O so that every wait has a deadline.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "simconnect/pipe_transport.h"
#include "simconnect/wire_codec.h"

namespace simconnect::testing {

class PipeServer {
 public:
  explicit PipeServer(const std::string& name)
      : pipe_(::CreateNamedPipeA(PipePath(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr)),
        event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

  ~PipeServer() {
    Close();
    ::CloseHandle(event_);
  }

  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  bool Listening() const { return pipe_ != INVALID_HANDLE_VALUE && event_ != nullptr; }

  // Waits for the client, at most `timeout`.
  bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    OVERLAPPED overlapped = Fresh();
    if (::ConnectNamedPipe(pipe_, &overlapped)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    DWORD ignored = 0;
    return Finish(overlapped, timeout, &ignored);
  }

  // The next whole client packet; nullopt on timeout, end of the pipe or a framing error.
  std::optional<wire::Bytes> ReadPacket(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      wire::ByteView packet;
      const auto status = framer_.Next(packet);
      if (status == wire::MessageFramer::Status::Message) return wire::Bytes(packet.begin(), packet.end());
      if (status == wire::MessageFramer::Status::Error) return std::nullopt;

      OVERLAPPED overlapped = Fresh();
      if (!::ReadFile(pipe_, chunk_, sizeof chunk_, nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING) {
        ended_ = true;
        return std::nullopt;
      }
      DWORD n = 0;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (!Finish(overlapped, std::max(left, std::chrono::milliseconds(0)), &n)) return std::nullopt;
      framer_.Append(wire::ByteView(chunk_, n));
    }
  }

  // True when the client ends its side within `timeout` (packets before are skipped).
  bool ClientClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    while (ReadPacket(timeout)) {
    }
    return ended_;
  }

  bool Write(const wire::Bytes& bytes) {
    OVERLAPPED overlapped = Fresh();
    if (!::WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING)
      return false;
    DWORD n = 0;
    return Finish(overlapped, std::chrono::seconds(5), &n) && n == bytes.size();
  }

  // Closes the server's end; what the client has not read yet stays readable.
  void Close() {
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

 private:
  OVERLAPPED Fresh() {
    ::ResetEvent(event_);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    return overlapped;
  }

  // Waits for the operation; one still running at the deadline is cancelled.
  // False on timeout or failure (a broken pipe marks the client gone).
  bool Finish(OVERLAPPED& overlapped, std::chrono::milliseconds timeout, DWORD* transferred) {
    if (::WaitForSingleObject(event_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe_, &overlapped);
      ::GetOverlappedResult(pipe_, &overlapped, transferred, TRUE);
      return false;
    }
    if (::GetOverlappedResult(pipe_, &overlapped, transferred, FALSE)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) ended_ = true;
    return false;
  }

  HANDLE pipe_;
  HANDLE event_;
  wire::MessageFramer framer_{wire::MessageFramer::Direction::ClientToServer};
  std::uint8_t chunk_[8192];
  bool ended_ = false;
};

}  // namespace simconnect::testing

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win32_error_text.h"
#include "simconnect/pipe_transport.h"

namespace simconnect {
namespace {

// A pipe opened for overlapped I/O: one read is kept outstanding so that
// messages arrive while nobody dispatches, and reads never wait; a write waits
// for its completion, the stall timeout or a shutdown, whichever comes first.
class PipeTransport final : public Transport {
 public:
  PipeTransport(HANDLE pipe, std::size_t readChunkSize, std::chrono::milliseconds sendStallTimeout)
      : pipe_(pipe),
        sendStallTimeout_(sendStallTimeout),
        shutdownEvent_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        readEvent_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        writeEvent_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        readBuffer_(readChunkSize) {}

  ~PipeTransport() override {
    {
      const std::lock_guard lock(readMutex_);
      if (readPending_) {
        // The system writes into readBuffer_ until the read is known to be over.
        ::CancelIoEx(pipe_, &readOverlapped_);
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe_, &readOverlapped_, &ignored, TRUE);
      }
    }
    ::CloseHandle(pipe_);
    for (HANDLE event : {shutdownEvent_, readEvent_, writeEvent_})
      if (event) ::CloseHandle(event);
  }

  PipeTransport(const PipeTransport&) = delete;
  PipeTransport& operator=(const PipeTransport&) = delete;

  bool Ready() const { return shutdownEvent_ && readEvent_ && writeEvent_; }

  bool WriteAll(wire::ByteView bytes) override;
  ReadResult ReadAvailable(std::span<std::uint8_t> buffer, std::size_t* count) override;

  void Shutdown() override {
    shutdown_ = true;
    ::SetEvent(shutdownEvent_);
  }

 private:
  // Starts the next read unless one is outstanding; false when the pipe has ended.
  bool StartRead();

  const HANDLE pipe_;
  const std::chrono::milliseconds sendStallTimeout_;
  const HANDLE shutdownEvent_;
  const HANDLE readEvent_;
  const HANDLE writeEvent_;
  std::atomic<bool> shutdown_{false};

  std::mutex readMutex_;
  OVERLAPPED readOverlapped_{};
  bool readPending_ = false;
  std::vector<std::uint8_t> readBuffer_;
  std::size_t unreadBegin_ = 0;  // bytes of a finished read not yet handed over
  std::size_t unreadEnd_ = 0;

  std::mutex writeMutex_;
  OVERLAPPED writeOverlapped_{};
};

bool PipeTransport::StartRead() {
  if (readPending_) return true;
  readOverlapped_ = OVERLAPPED{};
  readOverlapped_.hEvent = readEvent_;
  if (!::ReadFile(pipe_, readBuffer_.data(), static_cast<DWORD>(readBuffer_.size()), nullptr, &readOverlapped_)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return false;
  }
  // Finished at once or later: the result is collected the same way.
  readPending_ = true;
  return true;
}

Transport::ReadResult PipeTransport::ReadAvailable(std::span<std::uint8_t> buffer, std::size_t* count) {
  *count = 0;
  if (shutdown_) return ReadResult::Ended;
  const std::lock_guard lock(readMutex_);
  if (unreadBegin_ == unreadEnd_) {
    if (!StartRead()) return ReadResult::Ended;
    DWORD received = 0;
    if (!::GetOverlappedResult(pipe_, &readOverlapped_, &received, FALSE)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_IO_INCOMPLETE) return ReadResult::Nothing;
      readPending_ = false;
      // A message-mode server's message longer than our buffer: the rest follows.
      if (error != ERROR_MORE_DATA) return ReadResult::Ended;
    }
    readPending_ = false;
    unreadBegin_ = 0;
    unreadEnd_ = std::min<std::size_t>(received, readBuffer_.size());
    if (unreadEnd_ == 0) return ReadResult::Nothing;
  }
  *count = std::min(buffer.size(), unreadEnd_ - unreadBegin_);
  std::memcpy(buffer.data(), readBuffer_.data() + unreadBegin_, *count);
  unreadBegin_ += *count;
  if (unreadBegin_ == unreadEnd_) StartRead();  // an ended pipe is seen on the next call
  return ReadResult::Data;
}

bool PipeTransport::WriteAll(wire::ByteView bytes) {
  const std::lock_guard lock(writeMutex_);
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (shutdown_) return false;
    writeOverlapped_ = OVERLAPPED{};
    writeOverlapped_.hEvent = writeEvent_;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
    if (!::WriteFile(pipe_, bytes.data() + written, chunk, nullptr, &writeOverlapped_)) {
      if (::GetLastError() != ERROR_IO_PENDING) return false;
      // A full pipe: the server has not read for a while.
      const HANDLE events[] = {writeEvent_, shutdownEvent_};
      const DWORD waited = ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(sendStallTimeout_.count()));
      if (waited != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe_, &writeOverlapped_);
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe_, &writeOverlapped_, &ignored, TRUE);
        return false;
      }
    }
    DWORD sent = 0;
    if (!::GetOverlappedResult(pipe_, &writeOverlapped_, &sent, FALSE)) return false;
    written += sent;
  }
  return true;
}

}  // namespace

std::unique_ptr<Transport> OpenPipeTransport(const std::string& pipeName, std::size_t readChunkSize,
                                             std::chrono::milliseconds timeout,
                                             std::chrono::milliseconds sendStallTimeout, std::string* reason) {
  const std::string path = PipePath(pipeName);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    pipe = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                         nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Every instance is serving another client: wait for one to come free.
    if (error != ERROR_PIPE_BUSY || left.count() <= 0 ||
        !::WaitNamedPipeA(path.c_str(), static_cast<DWORD>(left.count()))) {
      *reason = "SimConnect: cannot open " + path + ": " + platform::Win32ErrorText(error) + "\n";
      return nullptr;
    }
  }
  auto transport = std::make_unique<PipeTransport>(pipe, readChunkSize, sendStallTimeout);
  if (!transport->Ready()) {
    *reason = "SimConnect: cannot open " + path + ": " + platform::Win32ErrorText(::GetLastError()) + "\n";
    return nullptr;
  }
  return transport;
}

}  // namespace simconnect

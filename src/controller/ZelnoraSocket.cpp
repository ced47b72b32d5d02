#include "controller/ZelnoraSocket.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "controller/NotificationWords.h"
#include "controller/ZelnoraMessageNames.h"
#include "controller/ZelnoraText.h"
#include "platform/send_batch.h"
#include "platform/socket_errors.h"
#include "platform/system_info.h"
#include "platform/worker_thread.h"
#include "text/text.h"

namespace {

using zelnora::Low16;

std::atomic<unsigned> lastConnectionNumber{0};

}  // namespace

CZelnoraSocket::CZelnoraSocket(platform::WindowHandle notifyWindow)
    : notifyWindow_(std::move(notifyWindow)),
      connectedMessage_(platform::RegisterMessage(zelnora::message_names::kSocketConnected)),
      closedMessage_(platform::RegisterMessage(zelnora::message_names::kSocketClosed)),
      stateMessage_(platform::RegisterMessage(zelnora::message_names::kStateNotification)),
      connectionNumber_(++lastConnectionNumber),
      sendQueue_(
          [this](const std::string& line) { static_cast<void>(Send(line.data(), static_cast<int>(line.size()))); },
          [loop = platform::WorkerThread::Current()](CZelnoraSendQueue::Clock::time_point due,
                                                     std::function<void()> task) {
            return loop != nullptr && loop->PostAt(due, std::move(task));
          }) {}

CZelnoraSocket::~CZelnoraSocket() {
  std::map<int, std::shared_ptr<CZelnoraBoard>> boards;
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    boards.swap(boards_);
  }
  for (auto& [connector, board] : boards) board->DetachSocket();
  boards.clear();
  Close();
}

std::shared_ptr<CZelnoraBoard> CZelnoraSocket::GetBoard(int connector) const {
  std::lock_guard<std::mutex> guard(recordLock_);
  auto found = boards_.find(connector);
  return found == boards_.end() ? nullptr : found->second;
}

bool CZelnoraSocket::HasBoard(int connector) const { return GetBoard(connector) != nullptr; }

int CZelnoraSocket::GetBoardCount() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return static_cast<int>(boards_.size());
}

int CZelnoraSocket::GetId() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return id_;
}

std::string CZelnoraSocket::GetClient() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return client_;
}

std::string CZelnoraSocket::GetCopyright() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return copyright_;
}

std::string CZelnoraSocket::GetVersion() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return version_;
}

std::string CZelnoraSocket::GetFirmware() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return firmware_;
}

std::string CZelnoraSocket::GetName() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return name_;
}

std::string CZelnoraSocket::GetDescription() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return description_;
}

std::string CZelnoraSocket::GetSerial() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return serial_;
}

int CZelnoraSocket::GetState() const {
  std::lock_guard<std::mutex> guard(recordLock_);
  return state_;
}

std::string CZelnoraSocket::GetPendingText() const { return pending_; }

int CZelnoraSocket::QueueLine(std::string line, const CZelnoraSendQueue::Target& target,
                              CZelnoraSendQueue::Pacing pacing) {
  const int length = static_cast<int>(line.size());
  switch (sendQueue_.Enqueue(std::move(line), target, pacing)) {
    case CZelnoraSendQueue::Result::Written:
    case CZelnoraSendQueue::Result::Queued:
    case CZelnoraSendQueue::Result::Merged:
      return length;
    case CZelnoraSendQueue::Result::Full:
      platform::WSASetLastError(platform::kWSAENOBUFS);
      return -1;
    case CZelnoraSendQueue::Result::NoLoop:
      break;
  }
  platform::WSASetLastError(platform::kWSAENOTSOCK);
  return -1;
}

void CZelnoraSocket::QueueGap(std::chrono::milliseconds gap) { sendQueue_.Gap(gap); }

void CZelnoraSocket::OnReceive(int errorCode) {
  if (errorCode != 0) return;
  char buffer[kReadSize + 1] = {};
  const int received = Receive(buffer, kReadSize);
  if (received <= 0) return;  // a close arrives as OnClose
  HandleReceivedText(buffer, static_cast<std::size_t>(received));
}

void CZelnoraSocket::OnConnect(int errorCode) {
  if (notifyWindow_) notifyWindow_->Send(connectedMessage_, Low16(errorCode), 0);
}

void CZelnoraSocket::OnClose(int errorCode) {
  // Posted: the handler stops this thread and waits for it.
  if (notifyWindow_)
    notifyWindow_->Post(closedMessage_, Low16(errorCode), static_cast<platform::LPARAM>(connectionNumber_));
}

void CZelnoraSocket::HandleReceivedText(const char* data, std::size_t length) {
  const void* nul = std::memchr(data, '\0', length);
  std::string_view text(data, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : length);
  if (droppingLine_) {
    const std::size_t lineFeed = text.find('\n');
    if (lineFeed == std::string_view::npos) return;
    text.remove_prefix(lineFeed + 1);
    droppingLine_ = false;
  }
  pending_.append(text);

  // Several inputs read at once (a knob spun fast): their events leave
  // together when the last is handled, rather than one segment each.
  std::optional<platform::SendBatch> batch;
  if (const auto first = text.find('\n');
      first != std::string_view::npos && text.find('\n', first + 1) != std::string_view::npos) {
    batch.emplace();
  }

  std::size_t consumed = 0;
  for (;;) {
    const std::size_t lineFeed = pending_.find('\n', consumed);
    if (lineFeed == std::string::npos) break;
    std::string_view line(pending_.data() + consumed, lineFeed - consumed);
    consumed = lineFeed + 1;
    if (line.empty()) continue;
    if (line.back() == '\r') line.remove_suffix(1);
    ProcessLine(line);
  }
  pending_.erase(0, consumed);

  if (pending_.size() > kMaxPendingText) {
    platform::OutputDebugString("CZelnoraSocket::OnReceive: dropped a line longer than " +
                                std::to_string(kMaxPendingText) + " bytes\n");
    pending_.clear();
    droppingLine_ = true;
  }
}

void CZelnoraSocket::ProcessLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string key(line.substr(0, equals));
  const std::string value(line.substr(equals + 1));
  using text::EqualsNoCase;

  if (!key.empty() && key[0] == 'B') {
    if (key.size() > 1 && key[1] >= '0' && key[1] <= '9') {
      if (auto board = GetBoard(key[1] - '0')) board->HandleNotification(value);
    } else if (EqualsNoCase(key, "BOARD")) {
      AnnounceBoard(value);
    }
  } else if (!key.empty() && key[0] == 'S') {
    if (EqualsNoCase(key, "SERIAL")) {
      SetText(&CZelnoraSocket::serial_, value);
    } else if (EqualsNoCase(key, "STATE")) {
      ChangeState(value);
    }
  } else if (key == "ID") {
    std::lock_guard<std::mutex> guard(recordLock_);
    zelnora::ReadHex(value, id_);
  } else if (EqualsNoCase(key, "COPYRIGHT")) {
    SetText(&CZelnoraSocket::copyright_, value);
  } else if (EqualsNoCase(key, "CLIENT")) {
    SetText(&CZelnoraSocket::client_, value);
  } else if (EqualsNoCase(key, "CONFIG")) {
    const int connector = value.empty() ? 0 : zelnora::ConnectorOfDigit(value[0]);
    if (auto board = GetBoard(connector)) board->HandleConfig(value);
  } else if (EqualsNoCase(key, "NAME")) {
    SetText(&CZelnoraSocket::name_, value);
  } else if (EqualsNoCase(key, "DESC")) {
    SetText(&CZelnoraSocket::description_, value);
  } else if (EqualsNoCase(key, "VERSION")) {
    SetText(&CZelnoraSocket::version_, value);
  } else if (EqualsNoCase(key, "Firmware")) {
    SetText(&CZelnoraSocket::firmware_, value);
  }
  // "ERROR", "Pulse", "MSG" and every other key: no effect.
}

void CZelnoraSocket::AnnounceBoard(const std::string& value) {
  const int connector = value.empty() ? 0 : zelnora::ConnectorOfDigit(value[0]);
  auto board = std::make_shared<CZelnoraBoard>(this, notifyWindow_, value);
  std::shared_ptr<CZelnoraBoard> replaced;
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    std::shared_ptr<CZelnoraBoard>& entry = boards_[connector];
    replaced = std::move(entry);
    entry = std::move(board);
  }
  if (replaced) replaced->DetachSocket();
}

void CZelnoraSocket::ChangeState(const std::string& value) {
  const int state = zelnora::ReadDecimal(value);
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    state_ = state;
  }
  if (notifyWindow_) notifyWindow_->Send(stateMessage_, Low16(state), 0);
}

void CZelnoraSocket::SetText(std::string CZelnoraSocket::*field, const std::string& value) {
  std::lock_guard<std::mutex> guard(recordLock_);
  this->*field = value;
}

#include "controller/ZelnoraBoard.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "controller/NotificationWords.h"
#include "controller/ZelnoraMessageNames.h"
#include "controller/ZelnoraSocket.h"
#include "controller/ZelnoraText.h"
#include "platform/socket_errors.h"
#include "text/text.h"

namespace {

using zelnora::Low16;

platform::LPARAM MakeLParam(std::uint32_t low, std::uint32_t high) {
  return static_cast<platform::LPARAM>(((high & 0xFFFFu) << 16) | (low & 0xFFFFu));
}

struct KindName {
  const char* name;
  int code;
};

// Checked in this order.
constexpr KindName kKindNames[] = {
    {"7SEGMENT", 1}, {"7 Segment", 1},    {"LED", 2},  {"SWITCH", 4},    {"ENCODER", 8}, {"ANALOG IN", 16},
    {"ANALOG", 16},  {"PULSE WIDTH", 32}, {"PWM", 32}, {"DATALINE", 64}, {"SERVO", 128}, {"STEPPER", 256},
};

}  // namespace

CZelnoraBoard::CZelnoraBoard(CZelnoraSocket* socket, platform::WindowHandle notifyWindow, const std::string& boardValue)
    : socket_(socket),
      notifyWindow_(std::move(notifyWindow)),
      switchMessage_(platform::RegisterMessage(zelnora::message_names::kSwitchNotification)),
      encoderMessage_(platform::RegisterMessage(zelnora::message_names::kEncoderNotification)),
      analogMessage_(platform::RegisterMessage(zelnora::message_names::kAnalogNotification)),
      pwmMessage_(platform::RegisterMessage(zelnora::message_names::kPwmNotification)) {
  const std::vector<std::string_view> fields = zelnora::SplitFields(boardValue);
  if (fields.size() != 4) return;
  if (!fields[0].empty()) connector_ = fields[0][0] - '0';
  const std::string connectorField(fields[0]);
  commandPrefix_ = "B" + connectorField;
  zelnora::ReadHex(fields[1], boardType_);
  name_ = fields[2];
  info_ = fields[3];
}

int CZelnoraBoard::HandleNotification(const std::string& value) {
  const std::vector<std::string_view> fields = zelnora::SplitFields(value);
  if (fields.empty()) return 0;
  const std::string_view kind = fields[0];
  if (text::EqualsNoCase(kind, "SW")) {
    if (fields.size() < 3) return 0;
    const bool pressed = text::EqualsNoCase(fields[2], "ON") || text::EqualsNoCase(fields[2], "DOWN");
    Notify(switchMessage_, MakeLParam(Low16(zelnora::ReadDecimal(fields[1])), pressed ? 1 : 0));
  } else if (text::EqualsNoCase(kind, "EN")) {
    if (fields.size() < 3 || fields[2].empty()) return 0;
    const auto direction = static_cast<unsigned char>(fields[2][0]);
    Notify(encoderMessage_, MakeLParam(Low16(zelnora::ReadDecimal(fields[1])), direction));
  } else if (text::EqualsNoCase(kind, "ANALOG")) {
    if (fields.size() < 2) return 0;
    Notify(analogMessage_, MakeLParam(1, Low16(zelnora::ReadDecimal(fields[1]))));
  } else if (text::EqualsNoCase(kind, "PWM")) {
    if (fields.size() < 2) return 0;
    Notify(pwmMessage_, MakeLParam(Low16(zelnora::ReadDecimal(fields[1])), 0));
  }
  return 0;
}

void CZelnoraBoard::Notify(unsigned message, platform::LPARAM lParam) {
  if (!notifyWindow_) return;
  notifyWindow_->Send(message, Low16(connector_), lParam);
}

int CZelnoraBoard::HandleConfig(const std::string& value) {
  std::string text(value);
  for (char& c : text) {
    if (c == ',') c = ':';
  }
  const std::vector<std::string_view> fields = zelnora::SplitFields(text);
  auto field = [&fields](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
  if (zelnora::ReadDecimal(field(0)) != connector_) return -1;
  ElementGroup group;
  group.value1 = zelnora::ReadDecimal(field(3));
  group.value2 = zelnora::ReadDecimal(field(5));
  group.value3 = zelnora::ReadDecimal(field(7));
  const int code = ElementKindCode(field(1));
  std::lock_guard<std::mutex> guard(elementsLock_);
  elements_[code] = group;
  return 0;
}

int CZelnoraBoard::ElementKindCode(std::string_view kindName) {
  for (const KindName& kind : kKindNames) {
    if (text::EqualsNoCase(kindName, kind.name)) return kind.code;
  }
  return 0;
}

std::map<int, ElementGroup> CZelnoraBoard::GetElements() const {
  std::lock_guard<std::mutex> guard(elementsLock_);
  return elements_;
}

int CZelnoraBoard::SetLED(int index, bool on, Pacing pacing) {
  return Command(commandPrefix_ + ":LED:" + std::to_string(index) + ":" + (on ? "ON" : "OFF") + "\r\n",
                 CommandTarget::OneLed(commandPrefix_, index), pacing);
}

int CZelnoraBoard::Write7Segment(int firstDigit, const std::string& text, Pacing pacing) {
  // A '.' lights the point of the digit before it and takes no digit.
  const auto digits =
      static_cast<int>(text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '.')));
  return Command(commandPrefix_ + ":7SEGMENT:" + std::to_string(firstDigit) + ":" + text + "\r\n",
                 CommandTarget::DigitRange(commandPrefix_, firstDigit, digits), pacing);
}

int CZelnoraBoard::Write7SegmentFormatted(int firstDigit, const std::string& text, int digitCount, int justification,
                                          char fill, Pacing pacing) {
  return Write7Segment(firstDigit, FitSegmentText(text, digitCount, justification, fill), pacing);
}

int CZelnoraBoard::DisplayTest(bool on) {
  return Command(commandPrefix_ + ":DISPLAYTEST:" + (on ? "ON" : "OFF") + "\r\n",
                 CommandTarget::WholeBoard(commandPrefix_), {});
}

int CZelnoraBoard::Resend() {
  return Command(commandPrefix_ + ":RESEND\r\n", CommandTarget::Question(commandPrefix_), {});
}

int CZelnoraBoard::Clear(Pacing pacing) {
  return Command(commandPrefix_ + ":CLEAR\r\n", CommandTarget::WholeBoard(commandPrefix_), pacing);
}

int CZelnoraBoard::SendLine(const std::string& line) {
  return Queue(line, CommandTarget::WholeBoard(commandPrefix_), {});
}

int CZelnoraBoard::Queue(std::string line, const CommandTarget& target, Pacing pacing) {
  std::lock_guard<std::mutex> guard(socketLock_);
  if (socket_ == nullptr) {
    platform::WSASetLastError(platform::kWSANOTINITIALISED);
    return -1;
  }
  return socket_->QueueLine(std::move(line), target, pacing);
}

int CZelnoraBoard::Command(std::string line, const CommandTarget& target, Pacing pacing) {
  if (Queue(std::move(line), target, pacing) >= 0) return 0;
  // Read on this thread right after the failing call set it; never 0 for a failure.
  const int error = platform::WSAGetLastError();
  return error != 0 ? error : platform::kWSASYSCALLFAILURE;
}

void CZelnoraBoard::Gap(std::chrono::milliseconds gap) {
  std::lock_guard<std::mutex> guard(socketLock_);
  if (socket_ != nullptr) socket_->QueueGap(gap);
}

void CZelnoraBoard::DetachSocket() {
  std::lock_guard<std::mutex> guard(socketLock_);
  socket_ = nullptr;
}

std::string CZelnoraBoard::FitSegmentText(const std::string& text, int digitCount, int justification, char fill) {
  const long long length = static_cast<long long>(text.size());
  long long dots = 0;
  for (char c : text) {
    if (digitCount != -1 && dots >= digitCount) break;
    if (c == '.') ++dots;
  }
  const long long visible = length - dots;
  const long long digits = digitCount == -1 ? visible : digitCount;

  std::string result;
  if (digits <= visible) {
    const long long keep = digits + dots;
    if (keep < 0 || keep > length) return result;
    if (justification == AlignLeft) {
      result = text.substr(0, static_cast<std::size_t>(keep));
    } else if (justification == AlignRight) {
      result = text.substr(static_cast<std::size_t>(length - keep));
    }
  } else {
    // Never pad beyond what a display text can hold.
    const long long room = static_cast<long long>(kMaxFormattedText);
    const auto pad = static_cast<std::size_t>(std::min(digits - visible, room));
    if (justification == AlignLeft) {
      result = text + std::string(pad, fill);
    } else if (justification == AlignRight) {
      result = std::string(pad, fill) + text;
    }
  }
  if (result.size() > kMaxFormattedText) result.resize(kMaxFormattedText);
  return result;
}

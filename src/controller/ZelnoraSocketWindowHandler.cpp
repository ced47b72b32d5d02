#include "controller/ZelnoraSocketWindowHandler.h"

#include <cstdint>

#include "controller/NotificationWords.h"
#include "controller/ZelnoraMessageNames.h"

namespace {

using zelnora::High16;
using zelnora::Low16;

}  // namespace

CZelnoraSocketWindowHandler::CZelnoraSocketWindowHandler()
    : connectedMessage_(platform::RegisterMessage(zelnora::message_names::kSocketConnected)),
      closedMessage_(platform::RegisterMessage(zelnora::message_names::kSocketClosed)),
      switchMessage_(platform::RegisterMessage(zelnora::message_names::kSwitchNotification)),
      encoderMessage_(platform::RegisterMessage(zelnora::message_names::kEncoderNotification)),
      analogMessage_(platform::RegisterMessage(zelnora::message_names::kAnalogNotification)),
      pwmMessage_(platform::RegisterMessage(zelnora::message_names::kPwmNotification)),
      stateMessage_(platform::RegisterMessage(zelnora::message_names::kStateNotification)),
      window_(
          platform::MessageWindow::Create([this](unsigned message, platform::WPARAM wParam, platform::LPARAM lParam) {
            return WindowProcedure(message, wParam, lParam);
          })) {}

CZelnoraSocketWindowHandler::~CZelnoraSocketWindowHandler() { CloseBridge(); }

void CZelnoraSocketWindowHandler::CloseBridge() {
  if (window_) window_->Close();
}

void CZelnoraSocketWindowHandler::OnZLNEClosedFrom(int code, unsigned) { OnZLNEClosed(code); }

bool CZelnoraSocketWindowHandler::IsBridgeThread() const { return window_ && window_->IsWindowThread(); }

platform::LRESULT CZelnoraSocketWindowHandler::WindowProcedure(unsigned message, platform::WPARAM wParam,
                                                               platform::LPARAM lParam) {
  const auto bits = static_cast<std::uintmax_t>(static_cast<std::uintptr_t>(lParam));
  const int code = static_cast<int>(Low16(wParam));
  if (message == connectedMessage_) {
    OnZLNEConnected(code);
  } else if (message == closedMessage_) {
    OnZLNEClosedFrom(code, static_cast<unsigned>(bits));
  } else if (message == switchMessage_) {
    OnZLNEChangeSwitch(code, Low16(bits), High16(bits));
  } else if (message == encoderMessage_) {
    OnZLNEChangeEncoder(code, Low16(bits), High16(bits));
  } else if (message == analogMessage_) {
    OnZLNEChangeAnalog(code, Low16(bits), High16(bits));
  } else if (message == pwmMessage_) {
    OnZLNEChangePWM(code, Low16(bits));
  } else if (message == stateMessage_) {
    OnZLNEChangeState(code);
  }
  return 0;
}

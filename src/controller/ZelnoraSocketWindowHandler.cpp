#include "controller/ZelnoraSocketWindowHandler.h"

#include <cstdint>

namespace {

int Low16(std::uintmax_t value) { return static_cast<int>(value & 0xFFFFu); }
int High16(std::uintmax_t value) { return static_cast<int>((value >> 16) & 0xFFFFu); }

}  // namespace

CZelnoraSocketWindowHandler::CZelnoraSocketWindowHandler()
    : connectedMessage_(platform::RegisterMessage("CZelnoraEthernetSocket:SocketConnected")),
      closedMessage_(platform::RegisterMessage("CZelnoraEthernetSocket:SocketClosed")),
      switchMessage_(platform::RegisterMessage("CZelnoraEthernetSocket:SwitchNotification")),
      encoderMessage_(platform::RegisterMessage("CZelnoraEthernetSocket:EncoderNotification")),
      analogMessage_(platform::RegisterMessage("CZelnoraEthernetSocket:AnalogNotification")),
      pwmMessage_(platform::RegisterMessage("CZelnoraEthernetSocket:PWMNotification")),
      stateMessage_(platform::RegisterMessage("CZelnoraEthernetSocket::StateNotification")),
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
  const int code = Low16(wParam);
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

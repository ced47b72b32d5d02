/*
 * Turns the registered controller messages that reach the bridge's message window into calls on
 * its handler. Each message name is registered once in the constructor and matched in
 * WindowProcedure. Run passes its task by address through a blocking Send of a private message, so
 * the task runs on the window's thread between notifications.
 */
#include "controller/ZelnoraSocketWindowHandler.h"

#include <cstdint>

#include "controller/NotificationWords.h"
#include "controller/ZelnoraMessageNames.h"

namespace {

using zelnora::High16;
using zelnora::Low16;

// Our own message for Run; no other program sends it.
constexpr char kRunMessage[] = "ZelnoraSocketWindowHandler:Run";

}  // namespace

void CZelnoraSocketWindowHandler::OnZLNEClosedFrom(int code, unsigned) { OnZLNEClosed(code); }

// Members are initialized in declaration order and window_ comes last, so every message id is set
// before the window exists and can deliver anything to WindowProcedure.
CZelnoraBridge::CZelnoraBridge(CZelnoraSocketWindowHandler& handler)
    : handler_(handler),
      connectedMessage_(platform::RegisterMessage(zelnora::message_names::kSocketConnected)),
      closedMessage_(platform::RegisterMessage(zelnora::message_names::kSocketClosed)),
      switchMessage_(platform::RegisterMessage(zelnora::message_names::kSwitchNotification)),
      encoderMessage_(platform::RegisterMessage(zelnora::message_names::kEncoderNotification)),
      analogMessage_(platform::RegisterMessage(zelnora::message_names::kAnalogNotification)),
      pwmMessage_(platform::RegisterMessage(zelnora::message_names::kPwmNotification)),
      stateMessage_(platform::RegisterMessage(zelnora::message_names::kStateNotification)),
      runMessage_(platform::RegisterMessage(kRunMessage)),
      window_(
          platform::MessageWindow::Create([this](unsigned message, platform::WPARAM wParam, platform::LPARAM lParam) {
            return WindowProcedure(message, wParam, lParam);
          })) {}

CZelnoraBridge::~CZelnoraBridge() { Close(); }

void CZelnoraBridge::Close() {
  if (window_) window_->Close();
}

bool CZelnoraBridge::IsBridgeThread() const { return window_ && window_->IsWindowThread(); }

bool CZelnoraBridge::Run(const std::function<void()>& task) {
  // With no window or a zero run message id, the task is not run and false reports it.
  // WindowProcedure likewise never treats message 0 as a task.
  if (!window_ || runMessage_ == 0) return false;
  return window_->Send(runMessage_, 0, reinterpret_cast<platform::LPARAM>(&task));
}

platform::LRESULT CZelnoraBridge::WindowProcedure(unsigned message, platform::WPARAM wParam, platform::LPARAM lParam) {
  // lParam is made unsigned through uintptr_t before Low16 and High16 split it, so a negative
  // value does not carry a sign into the bits being split.
  const auto bits = static_cast<std::uintmax_t>(static_cast<std::uintptr_t>(lParam));
  // Only the low 16 bits of wParam are used. Depending on the message, they are the code, the
  // connector or the state.
  const int code = static_cast<int>(Low16(wParam));
  if (message == connectedMessage_) {
    handler_.OnZLNEConnected(code);
  } else if (message == closedMessage_) {
    // The closed message carries the posting socket's connection number whole in lParam, not split
    // in halves.
    handler_.OnZLNEClosedFrom(code, static_cast<unsigned>(bits));
  } else if (message == switchMessage_) {
    handler_.OnZLNEChangeSwitch(code, Low16(bits), High16(bits));
  } else if (message == encoderMessage_) {
    handler_.OnZLNEChangeEncoder(code, Low16(bits), High16(bits));
  } else if (message == analogMessage_) {
    handler_.OnZLNEChangeAnalog(code, Low16(bits), High16(bits));
  } else if (message == pwmMessage_) {
    handler_.OnZLNEChangePWM(code, Low16(bits));
  } else if (message == stateMessage_) {
    handler_.OnZLNEChangeState(code);
  } else if (message == runMessage_ && runMessage_ != 0) {
    // Run's task, by address: Send keeps it alive until this returns.
    (*reinterpret_cast<const std::function<void()>*>(lParam))();  // NOLINT(performance-no-int-to-ptr)
  }
  // Every message answers 0, including ones that match none of the ids.
  return 0;
}

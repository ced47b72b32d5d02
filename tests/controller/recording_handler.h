// A notification handler that records every callback, its arguments and
// whether it ran on the bridge thread, and lets a test react inside one.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "controller/ZelnoraSocketWindowHandler.h"
#include "platform/condition_waiter.h"

struct Call {
  std::string name;
  std::vector<int> args;
  bool onBridge = true;
  bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << call.name << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
  return out << ")" << (call.onBridge ? "" : " off the bridge");
}

class RecordingHandler : public CZelnoraSocketWindowHandler {
 public:
  platform::WindowHandle GetWindow() const { return bridge.GetWindow(); }
  bool IsBridgeThread() const { return bridge.IsBridgeThread(); }

  // Set before notifications can arrive; runs on the bridge after recording.
  std::function<void(const Call&)> react;

  void OnZLNEConnected(int code) override { Record("Connected", {code}); }
  void OnZLNEClosed(int code) override { Record("Closed", {code}); }
  void OnZLNEChangeSwitch(int connector, int switchNumber, int state) override {
    Record("Switch", {connector, switchNumber, state});
  }
  void OnZLNEChangeEncoder(int connector, int encoder, int direction) override {
    Record("Encoder", {connector, encoder, direction});
  }
  void OnZLNEChangeAnalog(int connector, int low, int high) override { Record("Analog", {connector, low, high}); }
  void OnZLNEChangePWM(int connector, int value) override { Record("PWM", {connector, value}); }
  void OnZLNEChangeState(int state) override { Record("State", {state}); }

  std::vector<Call> Calls() {
    return waiter.Read([this] { return calls; });
  }
  bool WaitForCall(const Call& call) {
    return waiter.WaitFor([&] {
      for (const Call& c : calls)
        if (c == call) return true;
      return false;
    });
  }
  bool WaitForCount(std::size_t count) {
    return waiter.WaitFor([&] { return calls.size() >= count; });
  }
  void Forget() {
    waiter.Update([this] { calls.clear(); });
  }

  ConditionWaiter waiter;
  std::vector<Call> calls;

 private:
  void Record(const char* name, std::vector<int> args) {
    Call call{name, std::move(args), IsBridgeThread()};
    waiter.Update([&] { calls.push_back(call); });
    if (react) react(call);
  }

 public:
  // Last: closed before the rest goes, so no callback meets a half-destroyed handler.
  CZelnoraBridge bridge{*this};
};

// The application object: start-up, command line, single instance.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace dialogs {
class Ui;
}  // namespace dialogs

class CZelnoraEthernetRadiosApp {
 public:
  // `startSockets` readies the system's sockets (platform::StartSockets
  // unless a test stands in for it).
  CZelnoraEthernetRadiosApp(std::vector<std::string> arguments, dialogs::Ui& ui,
                            std::function<bool()> startSockets = {});

  // Does the program's whole work; returns false on every path, as the
  // framework expects from an application without a message loop.
  bool InitInstance();

  // The process's exit status after InitInstance: not 0 when registration
  // or removal failed, when the run could not start or could not reach the
  // simulator, and 2 for an unknown switch.
  int ExitStatus() const { return exitStatus_; }

 private:
  std::vector<std::string> arguments_;
  dialogs::Ui& ui_;
  std::function<bool()> startSockets_;
  int exitStatus_ = 0;
};

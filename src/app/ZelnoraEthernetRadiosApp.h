// The application object: start-up, command line, single instance.
#pragma once
#include <string>
#include <vector>

namespace platform {
class Ui;
}

class CZelnoraEthernetRadiosApp {
 public:
  CZelnoraEthernetRadiosApp(std::vector<std::string> arguments, platform::Ui& ui);

  // Does the program's whole work; returns false on every path, as the
  // framework expects from an application without a message loop.
  bool InitInstance();

  // The process's exit status after InitInstance: not 0 when registration
  // or removal failed, or when the run could not start.
  int ExitStatus() const { return exitStatus_; }

 private:
  std::vector<std::string> arguments_;
  platform::Ui& ui_;
  int exitStatus_ = 0;
};

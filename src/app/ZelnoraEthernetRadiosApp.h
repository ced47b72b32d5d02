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

 private:
  std::vector<std::string> arguments_;
  platform::Ui& ui_;
};

// A private X server (Xvfb) for tests of real windows, and xdotool to drive
// them as a user would. Tests skip when either tool is missing.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "test_support/process.h"
#include "test_support/temp_dir.h"

namespace test_support {

class VirtualDisplay {
 public:
  static bool Available() {
    return std::filesystem::exists("/usr/bin/Xvfb") && std::filesystem::exists("/usr/bin/xdotool");
  }

  // Starts the server; Display() is empty when it did not come up. Display
  // numbers are spread by process id, so that suites running side by side
  // (and a server still shutting down) never meet on one number.
  VirtualDisplay() {
    for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
      const int number = 100 + static_cast<int>((::getpid() * 7 + attempt * 131) % 800);
      std::string name(1, ':');
      name += std::to_string(number);
      const std::string ready = dir_.File("display" + std::to_string(attempt));
      Process::Options options;
      // Without -noreset the server resets whenever its last client leaves,
      // and a client connecting meanwhile (the window under test, while
      // xdotool comes and goes) has its connection reset.
      options.arguments = {name, "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
      options.outputFile = ready;
      options.errorFile = dir_.File("xvfb.err");
      auto server = std::make_unique<Process>("/usr/bin/Xvfb", options);
      // Ready once it prints its number; gone at once when the number is taken.
      WaitFor([&] {
        std::string text = ReadFile(ready);
        if (!text.empty() && text.back() == '\n') display_ = name;
        return !display_.empty() || server->Wait(std::chrono::milliseconds(0)).has_value();
      });
      if (!display_.empty()) server_ = std::move(server);
    }
  }
  ~VirtualDisplay() {
    if (server_) {
      server_->Signal(SIGTERM);
      server_->Wait(std::chrono::seconds(5));
    }
  }

  const std::string& Display() const { return display_; }

  // Runs "xdotool <arguments>" on this display; true when it succeeded.
  bool Xdotool(const std::string& arguments) const {
    const std::string command = "DISPLAY=" + display_ + " /usr/bin/xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // Waits for a window of that exact title and gives it the keyboard.
  bool FocusWindow(const std::string& title) const {
    const std::string pattern = "'^" + Escaped(title) + "$'";
    return WaitFor([&] { return Xdotool("search --name " + pattern + " windowfocus --sync %1"); },
                   std::chrono::seconds(10));
  }

  // True while a window of that exact title is mapped.
  bool HasWindow(const std::string& title) const {
    return Xdotool("search --onlyvisible --name '^" + Escaped(title) + "$'");
  }

 private:
  // The title as a regular expression matching only itself.
  static std::string Escaped(const std::string& title) {
    std::string out;
    for (char c : title) {
      if (std::string(".[]()*+?^$|\\{}").find(c) != std::string::npos) out += '\\';
      out += c;
    }
    return out;
  }

  TempDir dir_;
  std::unique_ptr<Process> server_;
  std::string display_;
};

}  // namespace test_support

// A private X server (Xvfb) for tests of real windows, and xdotool to drive
// them as a user would. Tests skip when either tool is missing.
#pragma once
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

  // Starts the server; Display() is empty when it did not come up.
  VirtualDisplay() {
    Process::Options options;
    options.arguments = {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    options.outputFile = dir_.File("display");
    options.errorFile = dir_.File("xvfb.err");
    server_ = std::make_unique<Process>("/usr/bin/Xvfb", options);
    WaitFor([&] {
      std::string number = ReadFile(dir_.File("display"));
      if (number.empty() || number.back() != '\n') return false;
      display_ = ":" + number.substr(0, number.size() - 1);
      return true;
    });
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

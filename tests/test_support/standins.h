// The stand-in simulator and controller as real processes on free loopback
// ports, for end-to-end tests of the real program.
#pragma once
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "test_support/control_client.h"
#include "test_support/process.h"
#include "test_support/temp_dir.h"

namespace test_support {

// Starts `program` with `arguments` and waits for its two "<what> port N" lines.
class StandIn {
 public:
  StandIn(const std::string& program, std::vector<std::string> arguments, const std::string& folder,
          const std::string& name, const std::string& portWord) {
    Process::Options options;
    options.arguments = std::move(arguments);
    options.outputFile = folder + "/" + name + ".out";
    options.errorFile = folder + "/" + name + ".err";
    // A stand-in started again under the same name must not be found at the
    // ports its predecessor printed.
    std::remove(options.outputFile.c_str());
    std::remove(options.errorFile.c_str());
    process_ = std::make_unique<Process>(program, options);
    std::regex portLine(portWord + " port (\\d+)");
    std::regex controlLine("control port (\\d+)");
    WaitFor(
        [&] {
          std::string out = ReadFile(options.outputFile);
          std::smatch m;
          if (std::regex_search(out, m, portLine)) port_ = static_cast<unsigned short>(std::stoi(m[1]));
          if (std::regex_search(out, m, controlLine)) controlPort_ = static_cast<unsigned short>(std::stoi(m[1]));
          return port_ != 0 && controlPort_ != 0;
        },
        std::chrono::seconds(20));
    if (controlPort_ != 0) control_ = std::make_unique<ControlClient>(controlPort_);
  }

  unsigned short Port() const { return port_; }
  bool Ready() const { return control_ != nullptr; }
  ControlClient& Control() { return *control_; }
  Process& GetProcess() { return *process_; }

 private:
  std::unique_ptr<Process> process_;
  unsigned short port_ = 0;
  unsigned short controlPort_ = 0;
  std::unique_ptr<ControlClient> control_;
};

}  // namespace test_support

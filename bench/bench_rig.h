// The real program, the stand-in simulator and the stand-in controller, each
// a process on free loopback ports, with a TapRelay on both of the program's
// links: the program's SimConnect.cfg and INI point at the relays, which
// pass everything on to the stand-ins.
#pragma once
#include <memory>
#include <string>

#include "tap_relay.h"
#include "test_support/process.h"
#include "test_support/standins.h"
#include "test_support/temp_dir.h"

class BenchRig {
 public:
  BenchRig(TapRelay::Observer simulatorObserver, TapRelay::Observer controllerObserver);
  ~BenchRig();  // ends the program, then the stand-ins

  // The program connected to both and the simulation running; throws when
  // something does not come up.
  void Start();

  std::string Sim(const std::string& command) { return sim_->Control().Final(command); }
  std::string Panels(const std::string& command) { return panels_->Control().Final(command); }
  TapRelay& SimulatorLink() { return *simulatorLink_; }
  TapRelay& ControllerLink() { return *controllerLink_; }
  pid_t ProgramPid() const { return program_->Pid(); }

 private:
  std::string DataFolder() const { return dir_.Path() + "/Halvardi Limited/SimConnect Modules"; }
  void Expect(const std::string& answer, const std::string& expected, const std::string& what);

  test_support::TempDir dir_;
  TapRelay::Observer simulatorObserver_;
  TapRelay::Observer controllerObserver_;
  std::unique_ptr<test_support::StandIn> sim_;
  std::unique_ptr<test_support::StandIn> panels_;
  std::unique_ptr<TapRelay> simulatorLink_;
  std::unique_ptr<TapRelay> controllerLink_;
  std::unique_ptr<test_support::Process> program_;
};

// Which simulators of the Flight Simulator X family are installed, found by
// the registry values their installers leave, and where each keeps its
// add-on launch list.
#pragma once
#include <string>

#include "platform/registry.h"

namespace platform {
class SimulatorEnvironment;
}

// The number fixes the order in which simulators are tested and their
// launch lists processed.
enum class SimulatorKind {
  FlightSimulatorX = 1,
  FlightSimulatorESP = 2,
  Prepar3D = 3,
  Prepar3Dv2 = 4,
  Prepar3Dv3 = 5,
  Prepar3Dv4 = 6,
  FlightSimulatorXSteamEdition = 7,
};

constexpr SimulatorKind kFirstSimulatorKind = SimulatorKind::FlightSimulatorX;
constexpr SimulatorKind kLastSimulatorKind = SimulatorKind::FlightSimulatorXSteamEdition;

// True when `key` opens under `root` in the chosen view and `valueName` is a
// string (REG_SZ or REG_EXPAND_SZ) whose data, at most 32767 bytes as a
// 32-bit program reads it, ends in a NUL. An empty string counts.
bool RegistryStringExists(const platform::Registry& registry, platform::RegistryRoot root, const std::string& key,
                          const std::string& valueName, bool view64);

// Runs the kind's installation tests in order; true at the first that succeeds.
bool IsSimulatorInstalled(const platform::Registry& registry, SimulatorKind kind);

// The simulator's name for people ("Flight Simulator X").
std::string SimulatorName(SimulatorKind kind);

// Where a kind keeps its launch list in `environment`.
struct LaunchListLocation {
  SimulatorKind kind = kFirstSimulatorKind;
  std::string folder;    // empty when the environment has no such folder
  std::string fileName;  // "EXE.XML"
  std::string filePath;  // folder and file name; empty with the folder
  std::string caption;   // of every message box about this file
};

LaunchListLocation LocateLaunchList(const platform::SimulatorEnvironment& environment, SimulatorKind kind);

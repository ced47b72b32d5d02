#include "registration/SimulatorDiscovery.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/paths.h"
#include "platform/simulator_environment.h"

namespace {

using platform::RegistryRoot;

constexpr std::size_t kMaxStringBytes = 32767;
constexpr char kLaunchListFileName[] = "EXE.XML";
constexpr char kCaptionBase[] = "SimConnect Module Update";

struct InstallationTest {
  RegistryRoot root;
  const char* key;
  const char* valueName;
  bool view64;
};

enum class DataFolder { AppData, ProgramData };

struct KindDescription {
  SimulatorKind kind;
  const char* name;
  DataFolder dataFolder;
  std::array<const char*, 2> folderParts;  // below the data folder
  const char* captionSuffix;
  std::vector<InstallationTest> tests;
  // A newer Prepar3D also counts as installed when an older one is found.
  std::optional<SimulatorKind> alsoWhenInstalled;
};

constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;

const std::vector<KindDescription>& Kinds() {
  static const std::vector<KindDescription> kinds = {
      {SimulatorKind::FlightSimulatorX,
       "Flight Simulator X",
       DataFolder::AppData,
       {"Microsoft", "FSX"},
       " - FSX",
       {{HKCU, "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0", "AppPath", false},
        {HKLM, "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0", "SetupPath", false}},
       std::nullopt},
      {SimulatorKind::FlightSimulatorESP,
       "Flight Simulator ESP",
       DataFolder::AppData,
       {"Microsoft", "ESP"},
       " - ESP",
       {{HKCU, "SOFTWARE\\Microsoft\\Microsoft ESP\\1.0", "AppPath", false},
        {HKLM, "SOFTWARE\\Microsoft\\Microsoft ESP\\1.0", "SetupPath", false}},
       std::nullopt},
      // The first Prepar3D's key has no blank in "LockheedMartin"; the later ones have.
      {SimulatorKind::Prepar3D,
       "Prepar3D",
       DataFolder::AppData,
       {"Lockheed Martin", "Prepar3D"},
       " - Prepar3D",
       {{HKCU, "SOFTWARE\\LockheedMartin\\Prepar3D", "AppPath", false},
        {HKLM, "SOFTWARE\\LockheedMartin\\Prepar3D", "SetupPath", false}},
       std::nullopt},
      {SimulatorKind::Prepar3Dv2,
       "Prepar3D v2",
       DataFolder::AppData,
       {"Lockheed Martin", "Prepar3D v2"},
       " - Prepar3D v2",
       {{HKCU, "SOFTWARE\\Lockheed Martin\\Prepar3D v2", "AppPath", false},
        {HKLM, "SOFTWARE\\Lockheed Martin\\Prepar3D v2", "SetupPath", false}},
       SimulatorKind::Prepar3D},
      {SimulatorKind::Prepar3Dv3,
       "Prepar3D v3",
       DataFolder::ProgramData,
       {"Lockheed Martin", "Prepar3D v3"},
       " - Prepar3D v3",
       {{HKCU, "SOFTWARE\\Lockheed Martin\\Prepar3D v3", "AppPath", false},
        {HKLM, "SOFTWARE\\Lockheed Martin\\Prepar3D v3", "SetupPath", false}},
       SimulatorKind::Prepar3Dv2},
      // Prepar3D v4 is a 64-bit program: its installer writes the 64-bit view.
      {SimulatorKind::Prepar3Dv4,
       "Prepar3D v4",
       DataFolder::ProgramData,
       {"Lockheed Martin", "Prepar3D v4"},
       " - Prepar3D v4",
       {{HKCU, "SOFTWARE\\Lockheed Martin\\Prepar3D v4", "Installed", true},
        {HKLM, "SOFTWARE\\Lockheed Martin\\Prepar3D v4", "SetupPath", true}},
       SimulatorKind::Prepar3Dv3},
      {SimulatorKind::FlightSimulatorXSteamEdition,
       "Flight Simulator X Steam Edition",
       DataFolder::AppData,
       {"Microsoft", "FSX-SE"},
       " - FSX-SE",
       {{HKCU, "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator - Steam Edition", "Language", false},
        {HKLM, "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator - Steam Edition\\10.0", "AppPath", false},
        {HKLM, "SOFTWARE\\DovetailGames\\FSX", "install_path", false},
        {HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 314160", "InstallLocation", false}},
       std::nullopt},
  };
  return kinds;
}

const KindDescription& Describe(SimulatorKind kind) {
  for (const KindDescription& description : Kinds()) {
    if (description.kind == kind) return description;
  }
  return Kinds().front();
}

}  // namespace

bool RegistryStringExists(const platform::Registry& registry, platform::RegistryRoot root, const std::string& key,
                          const std::string& valueName, bool view64) {
  const std::optional<platform::RegistryValue> value = registry.GetValue(
      root, key, valueName, view64 ? platform::RegistryView::Wow64_64Key : platform::RegistryView::Default);
  if (!value) return false;
  if (value->type != platform::RegistryType::String && value->type != platform::RegistryType::ExpandString)
    return false;
  // The registry keeps strings as UTF-16; a 32-bit program reading it through
  // the 8-bit functions gets one byte per unit.
  const std::vector<std::uint8_t>& data = value->data;
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return false;
  return data.size() / 2 <= kMaxStringBytes;
}

bool IsSimulatorInstalled(const platform::Registry& registry, SimulatorKind kind) {
  const KindDescription& description = Describe(kind);
  for (const InstallationTest& test : description.tests) {
    if (RegistryStringExists(registry, test.root, test.key, test.valueName, test.view64)) return true;
  }
  return description.alsoWhenInstalled && IsSimulatorInstalled(registry, *description.alsoWhenInstalled);
}

std::string SimulatorName(SimulatorKind kind) { return Describe(kind).name; }

LaunchListLocation LocateLaunchList(const platform::SimulatorEnvironment& environment, SimulatorKind kind) {
  const KindDescription& description = Describe(kind);
  LaunchListLocation location;
  location.kind = kind;
  location.fileName = kLaunchListFileName;
  location.caption = std::string(kCaptionBase) + description.captionSuffix;
  std::string folder =
      description.dataFolder == DataFolder::AppData ? environment.AppDataFolder() : environment.ProgramDataFolder();
  if (folder.empty()) return location;
  for (const char* part : description.folderParts) folder = platform::JoinPath(folder, part);
  location.folder = folder;
  location.filePath = platform::JoinPath(folder, location.fileName);
  return location;
}

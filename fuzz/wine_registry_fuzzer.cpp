// A Wine registry file, as user.reg and as system.reg: the lookups the
// program makes (the simulator's SimConnect port, the installation tests of
// a simulator it knows), and lookups of the first keys and values the
// file itself names, so that the value parsers see whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "platform/registry.h"
#include "registration/SimulatorDiscovery.h"

namespace {

constexpr std::size_t kMaxNamed = 3;

// The raw text of up to kMaxNamed key lines ("[...]") and value names
// ("\"...\"=" or "@="), escapes left as they are.
void NamesIn(std::string_view text, std::vector<std::string>& keys, std::vector<std::string>& values) {
  values.push_back("");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    const char close = line.front() == '[' ? ']' : line.front() == '"' ? '"' : '\0';
    if (close == '\0') continue;
    const std::size_t last = line.find(close, 1);
    if (last == std::string_view::npos) continue;
    std::vector<std::string>& names = close == ']' ? keys : values;
    if (names.size() < kMaxNamed) names.emplace_back(line.substr(1, last - 1));
    if (keys.size() >= kMaxNamed && values.size() >= kMaxNamed) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string prefix = [] {
    const std::string folder = fuzz::ScratchFolder() + "/prefix";
    (void)mkdir(folder.c_str(), 0700);
    (void)symlink("user.reg", (folder + "/system.reg").c_str());
    return folder;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::WriteWholeFile(prefix + "/user.reg", text);

  // A new registry each time: its cache must not answer from the last input.
  const platform::Registry registry(prefix);
  using platform::RegistryRoot;
  (void)registry.GetValue(RegistryRoot::CurrentUser, "Software\\Microsoft\\Microsoft Games\\Flight Simulator",
                          "SimConnect_Port_IPv4");
  // The installation tests of one simulator kind, a different one per input.
  const int kinds = static_cast<int>(kLastSimulatorKind) - static_cast<int>(kFirstSimulatorKind) + 1;
  (void)IsSimulatorInstalled(
      registry, static_cast<SimulatorKind>(static_cast<int>(kFirstSimulatorKind) + static_cast<int>(size % kinds)));

  std::vector<std::string> keys;
  std::vector<std::string> values;
  NamesIn(text, keys, values);
  for (const std::string& key : keys) {
    for (const std::string& value : values) {
      (void)registry.GetValue(RegistryRoot::CurrentUser, key, value);
      // The machine's 32-bit view; on a 64-bit file it is redirected.
      (void)registry.GetValue(RegistryRoot::LocalMachine, key, value);
    }
  }
  return 0;
}

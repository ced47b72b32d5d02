/*
 * Decides where a SimConnect client connects. It reads the first SimConnect.cfg found in an
 * ordered list of folders, takes the section for the config index, and fills an Endpoint from its
 * Protocol, Address, Port, MaxReceiveSize, DisableNagle and ProtocolVersion keys. When the file
 * gives no usable port, the simulator's registry values are tried and then port 500, and a text
 * records which source decided. The folders and the registry reader come from a ConfigSources
 * value that a caller may replace process-wide under a mutex; OpenConfigSources falls back to the
 * defaults.
 */
#include "simconnect/client_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/paths.h"
#include "platform/registry.h"
#include "simconnect/simconnect.h"
#include "simconnect/wire_codec.h"
#include "text/text.h"

namespace simconnect {
namespace {

constexpr const char* kConfigFileName = "SimConnect.cfg";
constexpr const char* kSimulatorKey = "Software\\Microsoft\\Microsoft Games\\Flight Simulator";
constexpr std::uint16_t kCustomaryPort = 500;
// MaxReceiveSize is clamped to this range, and the upper bound is also used when the key is
// missing or unusable.
constexpr std::size_t kMinReadChunk = 1024;
constexpr std::size_t kMaxReadChunk = 65536;

std::string Trim(std::string_view s) { return std::string(text::Trim(s)); }

// A whole decimal number within [min, max].
std::optional<std::uint32_t> ParseNumber(const std::optional<std::string>& text, std::uint32_t min, std::uint32_t max) {
  if (!text) return std::nullopt;
  const std::string t = Trim(*text);
  std::uint32_t value = 0;
  // Unsigned from_chars rejects a sign, and values past 32 bits fail as out of range; both give
  // nullopt.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // A number followed by other text, such as "42x", leaves end short of the string's end and is
  // refused, while " 42 " passes after the trim.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// A version this client can open with; "Auto", anything else or nothing
// leaves the choice to negotiation.
std::optional<std::uint32_t> ParseProtocolVersion(const std::optional<std::string>& text) {
  return ParseNumber(text, wire::kOldestProtocolVersion, wire::kNewestProtocolVersion);
}

std::optional<std::uint16_t> ParsePort(const std::optional<std::string>& text) {
  const auto value = ParseNumber(text, 1, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::size_t ReadChunkSize(const ConfigSection& section) {
  const auto size = ParseNumber(section.maxReceiveSize, 1, 0xFFFFFFFFu);
  // For example, 100 becomes 1024 and 200000 becomes 65536; "0", a missing value or non-numeric
  // text gives 65536.
  return size ? std::clamp<std::size_t>(*size, kMinReadChunk, kMaxReadChunk) : kMaxReadChunk;
}

std::string SectionName(DWORD configIndex) {
  // Compared without regard to case against headers; ConfigSectionTitle gives the spelling used in
  // messages.
  return configIndex == 0 ? "simconnect" : "simconnect." + std::to_string(configIndex);
}

std::optional<std::string> ReadFile(const std::string& path) {
  // An unreadable or missing file gives nullopt, so the folder search moves on to the next folder.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> RegistryText(const std::string& valueName) {
  const platform::Registry registry;
  const auto value = registry.GetValue(platform::RegistryRoot::CurrentUser, kSimulatorKey, valueName);
  if (!value) return std::nullopt;
  // DWORD values become decimal text so that ParsePort can read them the same way it reads the
  // file's Port.
  if (value->type == platform::RegistryType::Dword) return std::to_string(value->dword);
  return value->text;
}

// "SimConnect" or "SimConnect.N", as the file's section header spells it.
std::string ConfigSectionTitle(DWORD configIndex) {
  return configIndex == 0 ? "SimConnect" : "SimConnect." + std::to_string(configIndex);
}

std::string JoinedFolders(const std::vector<std::string>& folders) {
  if (folders.empty()) return "no folder";
  std::string joined;
  // For example, {"A", "B"} gives "A, B".
  for (const auto& folder : folders) joined += (joined.empty() ? "" : ", ") + folder;
  return joined;
}

// Guards g_openSources, which SetOpenConfigSources and OpenConfigSources may reach from any
// thread.
std::mutex g_sourcesMutex;
std::optional<ConfigSources> g_openSources;

}  // namespace

std::optional<ConfigSection> ParseConfigSection(const std::string& text, DWORD configIndex) {
  const std::string wanted = SectionName(configIndex);
  std::optional<ConfigSection> found;
  bool inWanted = false;

  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Everything after a '#' is dropped, even in mid-line and before trimming, so "Port=500 #
    // note" reads as 500.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const auto close = line.find(']');
      if (close == std::string::npos) continue;  // not a section header; keep the current section
      inWanted = text::EqualsNoCase(Trim(line.substr(1, close - 1)), wanted);
      if (inWanted) found = ConfigSection{};  // a repeated section replaces the earlier one
      continue;
    }
    // Keys outside the wanted section, and any before the first header, are skipped.
    if (!inWanted) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Keys compare in lowercase while values keep their case; unknown keys are ignored, and a
    // repeated key keeps its last value.
    const std::string key = text::ToLower(Trim(line.substr(0, equals)));
    std::string value = Trim(line.substr(equals + 1));
    if (key == "protocol")
      found->protocol = value;
    else if (key == "address")
      found->address = value;
    else if (key == "port")
      found->port = value;
    else if (key == "maxreceivesize")
      found->maxReceiveSize = value;
    else if (key == "disablenagle")
      found->disableNagle = value;
    else if (key == "protocolversion")
      found->protocolVersion = value;
  }
  // nullopt only when no header matched; a matching header with no keys gives an empty section.
  return found;
}

ConfigSources DefaultConfigSources() {
  ConfigSources sources;
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  // The push order is the search order, since the first folder holding the file wins; a folder
  // that cannot be determined is left out.
  if (!ec) sources.searchFolders.push_back(cwd.string());
  const std::string exe = platform::GetExecutablePath();
  if (!exe.empty()) sources.searchFolders.push_back(std::filesystem::path(exe).parent_path().string());
  const std::string home = platform::GetHomeFolder();
  if (!home.empty()) sources.searchFolders.push_back(home);
  sources.registryValue = RegistryText;
  return sources;
}

std::optional<Endpoint> ResolveEndpoint(DWORD configIndex, const ConfigSources& sources, std::string* origin) {
  Endpoint endpoint;
  ConfigSection section;
  bool sectionFound = false;
  // Only the first readable file is consulted: once one opens, later folders are never tried, even
  // if that file lacks the section.
  if (configIndex != SIMCONNECT_OPEN_CONFIGINDEX_LOCAL) {
    for (const auto& folder : sources.searchFolders) {
      const std::string path = platform::JoinPath(folder, kConfigFileName);
      const auto text = ReadFile(path);
      if (!text) continue;
      endpoint.configFile = path;
      if (auto parsed = ParseConfigSection(*text, configIndex)) {
        section = *parsed;
        sectionFound = true;
      } else if (configIndex != 0) {
        return std::nullopt;
      }
      break;
    }
    // A non-zero index is also refused when no folder holds the file at all.
    if (endpoint.configFile.empty() && configIndex != 0 && configIndex != SIMCONNECT_OPEN_CONFIGINDEX_LOCAL)
      return std::nullopt;
  }

  // A missing Protocol counts as IPv4, and any value other than Pipe or IPv6, such as Auto, is
  // treated the same way.
  const std::string protocol = section.protocol ? text::ToLower(Trim(*section.protocol)) : "ipv4";
  const bool pipe = protocol == "pipe";
  endpoint.ipv6 = protocol == "ipv6";
  // Said as "SimConnect.cfg <file>, section [SimConnect]" when the file
  // decided, else what was missing and where the port came from instead.
  const std::string sectionText = "section [" + ConfigSectionTitle(configIndex) + "]";
  std::string fileText;
  if (configIndex == SIMCONNECT_OPEN_CONFIGINDEX_LOCAL)
    fileText = "SimConnect.cfg not read for a local connection";
  else if (endpoint.configFile.empty())
    fileText = "no " + std::string(kConfigFileName) + " in " + JoinedFolders(sources.searchFolders);
  else if (!sectionFound)
    fileText = std::string(kConfigFileName) + " " + endpoint.configFile + " has no " + sectionText;
  else
    fileText = std::string(kConfigFileName) + " " + endpoint.configFile + ", " + sectionText;

  // Pipe with a non-empty Port returns at once, with no registry lookup and no host; a Pipe
  // section with an empty Port drops to the TCP path below, taking no port from the file.
  if (const std::string pipeName = section.port ? Trim(*section.port) : std::string(); pipe && !pipeName.empty()) {
    endpoint.pipeName = pipeName;
    endpoint.readChunkSize = ReadChunkSize(section);
    endpoint.protocolVersion = ParseProtocolVersion(section.protocolVersion);
    if (origin) *origin = fileText;
    return endpoint;
  }
  std::optional<std::uint16_t> port = pipe ? std::nullopt : ParsePort(section.port);
  std::string portText;
  // Added only when a section was found, giving for example "SimConnect.cfg A\SimConnect.cfg,
  // section [SimConnect] (without Port)".
  if (!port && sectionFound) fileText += section.port ? " (its Port is not usable)" : " (without Port)";

  if (!port && sources.registryValue) {
    // The registry's IPv4 value is tried before IPv6, and whichever is taken sets the address
    // family, overriding the file's Protocol.
    if ((port = ParsePort(sources.registryValue("SimConnect_Port_IPv4")))) {
      endpoint.ipv6 = false;
      portText = "port from the registry value SimConnect_Port_IPv4";
    } else if ((port = ParsePort(sources.registryValue("SimConnect_Port_IPv6")))) {
      endpoint.ipv6 = true;
      portText = "port from the registry value SimConnect_Port_IPv6";
    }
  }
  if (!port) {
    port = kCustomaryPort;
    endpoint.ipv6 = false;
    portText = "the customary port " + std::to_string(kCustomaryPort);
  }
  endpoint.port = *port;
  // For example, with no file in folders A and B and no registry values, the text is "no
  // SimConnect.cfg in A, B; the customary port 500".
  if (origin) *origin = portText.empty() ? fileText : fileText + "; " + portText;

  // 127.0.0.1 rather than "localhost", which may name ::1 first.
  const std::string address = section.address ? Trim(*section.address) : std::string();
  endpoint.host = !address.empty() ? address : endpoint.ipv6 ? "::1" : "127.0.0.1";

  // Small packets go out at once unless the file asks for Nagle's delay.
  endpoint.noDelay = !ParseNumber(section.disableNagle, 0, 0).has_value();
  endpoint.readChunkSize = ReadChunkSize(section);
  endpoint.protocolVersion = ParseProtocolVersion(section.protocolVersion);
  return endpoint;
}

std::string EndpointAddress(const Endpoint& endpoint) {
  if (!endpoint.pipeName.empty()) return "\\\\.\\pipe\\" + endpoint.pipeName;
  // An IPv6 literal is bracketed so that its port stands apart.
  if (endpoint.host.find(':') != std::string::npos) return "[" + endpoint.host + "]:" + std::to_string(endpoint.port);
  return endpoint.host + ":" + std::to_string(endpoint.port);
}

std::optional<OpenTarget> DescribeOpenTarget(DWORD configIndex) {
  OpenTarget target;
  const auto endpoint = ResolveEndpoint(configIndex, OpenConfigSources(), &target.origin);
  // nullopt exactly where ResolveEndpoint refuses the index.
  if (!endpoint) return std::nullopt;
  target.address = EndpointAddress(*endpoint);
  return target;
}

void SetOpenConfigSources(std::optional<ConfigSources> sources) {
  const std::lock_guard lock(g_sourcesMutex);
  // Only later opens are affected; a ConfigSources already copied out keeps the old folders.
  g_openSources = std::move(sources);
}

ConfigSources OpenConfigSources() {
  {
    const std::lock_guard lock(g_sourcesMutex);
    // A copy is returned so callers use it without holding the lock; the default is built outside
    // the lock, afresh on each call.
    if (g_openSources) return *g_openSources;
  }
  return DefaultConfigSources();
}

}  // namespace simconnect

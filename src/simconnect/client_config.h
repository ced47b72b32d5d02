// Where SimConnect_Open connects: the SimConnect.cfg file the platform's clients
// read, the port the simulator publishes in the registry, or the customary
// local default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace simconnect {

// One [SimConnect] or [SimConnect.N] section; keys that were not given stay empty.
struct ConfigSection {
  std::optional<std::string> protocol;  // "IPv4", "IPv6", "Pipe", "Auto"
  std::optional<std::string> address;
  std::optional<std::string> port;
  std::optional<std::string> maxReceiveSize;
  std::optional<std::string> disableNagle;
  std::optional<std::string> protocolVersion;  // "Auto", "4", "5", "6"
  bool operator==(const ConfigSection&) const = default;
};

// Reads the section for `configIndex` (0: "[SimConnect]", N: "[SimConnect.N]")
// from the text of a SimConnect.cfg. Section names and keys compare without
// regard to case; text after '#' and lines starting with ';' are comments; a
// repeated section replaces the earlier one. nullopt when the section is absent.
std::optional<ConfigSection> ParseConfigSection(const std::string& text, DWORD configIndex);

// What the connection needs: a TCP host and port, or a local named pipe.
struct Endpoint {
  std::string host;  // name or address literal
  std::uint16_t port = 0;
  std::string pipeName;               // Protocol=Pipe: \\.\pipe\<pipeName>; host and port unused
  bool ipv6 = false;                  // prefer IPv6 addresses of `host`
  bool noDelay = true;                // unless DisableNagle=0
  std::size_t readChunkSize = 65536;  // MaxReceiveSize, kept within 1024..65536
  std::string configFile;             // the SimConnect.cfg used, empty when none
  // ProtocolVersion: the one version to open with; nullopt for "Auto" (or
  // none given), which negotiates (see protocol_negotiation.h).
  std::optional<std::uint32_t> protocolVersion;
  bool operator==(const Endpoint&) const = default;
};

// Where the facts come from; tests substitute their own.
struct ConfigSources {
  // Folders searched in order for SimConnect.cfg; the first file found is the only one read.
  std::vector<std::string> searchFolders;
  // The text of a value under HKCU\Software\Microsoft\Microsoft Games\Flight
  // Simulator, or nullopt; may be empty (no registry).
  std::function<std::optional<std::string>(const std::string& valueName)> registryValue;
};

// Working directory, the executable's folder, the home folder; the registry
// through platform::Registry.
ConfigSources DefaultConfigSources();

// The endpoint for `configIndex`: the cfg section's Port (with its Protocol and
// Address); without a port, SimConnect_Port_IPv4 then SimConnect_Port_IPv6 from
// the registry; else port 500. The address defaults to 127.0.0.1 (::1 for IPv6).
// With Protocol=Pipe the Port value names the pipe (Address is not used); a
// pipe section without a Port is resolved like one without a protocol.
// nullopt when a non-zero index names a section no file has.
// SIMCONNECT_OPEN_CONFIGINDEX_LOCAL skips the file. `origin`, when given,
// receives in words where the address and port came from (the file and its
// section, the registry value, or the default).
std::optional<Endpoint> ResolveEndpoint(DWORD configIndex, const ConfigSources& sources, std::string* origin = nullptr);

// The endpoint as a user names it: "127.0.0.1:500", "[::1]:500", "\\.\pipe\Name".
std::string EndpointAddress(const Endpoint& endpoint);

// Where SimConnect_Open with `configIndex` connects now, for telling the user.
struct OpenTarget {
  std::string address;  // as EndpointAddress
  std::string origin;   // as ResolveEndpoint's
};
// nullopt when SimConnect_Open would refuse the index.
std::optional<OpenTarget> DescribeOpenTarget(DWORD configIndex);

// The sources SimConnect_Open uses: DefaultConfigSources() unless replaced here
// (for tests that point the program at their own server). nullopt restores the default.
void SetOpenConfigSources(std::optional<ConfigSources> sources);
ConfigSources OpenConfigSources();

}  // namespace simconnect

// SimConnect.cfg as the program finds it beside itself: every section the
// program may be pointed at, read and resolved into an endpoint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "simconnect/client_config.h"
#include "simconnect/simconnect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (DWORD index : {0u, 1u, 2u}) (void)simconnect::ParseConfigSection(text, index);

  static const std::string folder = fuzz::ScratchFolder();
  fuzz::WriteWholeFile(folder + "/SimConnect.cfg", text);
  simconnect::ConfigSources sources;
  sources.searchFolders = {folder};
  // The registry's ports, as the simulator publishes them.
  sources.registryValue = [](const std::string& name) -> std::optional<std::string> {
    if (name == "SimConnect_Port_IPv6") return "500";
    return std::nullopt;
  };
  for (DWORD index : {0u, 1u, static_cast<DWORD>(SIMCONNECT_OPEN_CONFIGINDEX_LOCAL)}) {
    const auto endpoint = simconnect::ResolveEndpoint(index, sources);
    if (!endpoint) continue;
    // Whatever the file says, the endpoint is one the connection can use:
    // a named pipe, or a host and a port.
    if (endpoint->pipeName.empty() && (endpoint->host.empty() || endpoint->port == 0)) std::abort();
    if (endpoint->readChunkSize < 1024 || endpoint->readChunkSize > 65536) std::abort();
  }
  return 0;
}

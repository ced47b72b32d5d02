#include "simconnect/pipe_transport.h"

namespace simconnect {

std::unique_ptr<Transport> OpenPipeTransport(const std::string& pipeName, std::size_t /*readChunkSize*/,
                                             std::chrono::milliseconds /*timeout*/,
                                             std::chrono::milliseconds /*sendStallTimeout*/, std::string* reason) {
  // A Windows pipe, even one of a simulator under Wine, cannot be opened from
  // a native program: the SimConnect.cfg must name a TCP endpoint here.
  *reason = "SimConnect: " + PipePath(pipeName) +
            " cannot be opened: named pipes are available on Windows only; use Protocol=IPv4 or IPv6 "
            "with the simulator's port\n";
  return nullptr;
}

}  // namespace simconnect

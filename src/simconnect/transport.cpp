#include "simconnect/transport.h"

#include "simconnect/pipe_transport.h"
#include "simconnect/tcp_transport.h"

namespace simconnect {

std::string PipePath(const std::string& pipeName) { return "\\\\.\\pipe\\" + pipeName; }

std::unique_ptr<Transport> OpenTransport(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds sendStallTimeout, std::string* reason) {
  reason->clear();
  if (!endpoint.pipeName.empty())
    return OpenPipeTransport(endpoint.pipeName, endpoint.readChunkSize, timeout, sendStallTimeout, reason);
  // A server that is not (yet) running is routine for TCP: the caller retries.
  return OpenTcpTransport(endpoint, timeout, sendStallTimeout);
}

}  // namespace simconnect

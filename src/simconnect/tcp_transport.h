// SimConnect over TCP, through asio on either platform.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "simconnect/transport.h"

namespace simconnect {

// Resolves `endpoint.host` and connects within `timeout`; nullptr when no
// server answers in time.
std::unique_ptr<Transport> OpenTcpTransport(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                            std::chrono::milliseconds sendStallTimeout);

}  // namespace simconnect

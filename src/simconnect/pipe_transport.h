// SimConnect over a local named pipe, \\.\pipe\<name>: the platform's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "simconnect/transport.h"

namespace simconnect {

// The pipe's full path for a Port value of a Protocol=Pipe section.
std::string PipePath(const std::string& pipeName);

// Opens the pipe, waiting within `timeout` while every instance is busy;
// nullptr and `*reason` when it cannot be opened (always so where the
// platform has no named pipes).
std::unique_ptr<Transport> OpenPipeTransport(const std::string& pipeName, std::size_t readChunkSize,
                                             std::chrono::milliseconds timeout,
                                             std::chrono::milliseconds sendStallTimeout, std::string* reason);

}  // namespace simconnect

#include "platform/socket_errors.h"

#include <asio/error.hpp>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

thread_local int lastSocketError = 0;

struct ErrorText {
  int code;
  const char* text;
};

// The texts Windows shows for these numbers.
constexpr ErrorText kErrorTexts[] = {
    {WSAEINTR, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {WSAEBADF, "The file handle supplied is not valid."},
    {WSAEACCES, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {WSAEFAULT,
     "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {WSAEINVAL, "An invalid argument was supplied."},
    {WSAEMFILE, "Too many open sockets."},
    {WSAEWOULDBLOCK, "A non-blocking socket operation could not be completed immediately."},
    {WSAEINPROGRESS, "A blocking operation is currently executing."},
    {WSAEALREADY,
     "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {WSAENOTSOCK, "An operation was attempted on something that is not a socket."},
    {WSAEMSGSIZE,
     "A message sent on a datagram socket was larger than the internal message buffer or some other "
     "network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {WSAEAFNOSUPPORT, "An address incompatible with the requested protocol was used."},
    {WSAEADDRINUSE,
     "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {WSAEADDRNOTAVAIL, "The requested address is not valid in its context."},
    {WSAENETDOWN, "A socket operation encountered a dead network."},
    {WSAENETUNREACH, "A socket operation was attempted to an unreachable network."},
    {WSAENETRESET,
     "The connection has been broken due to keep-alive activity detecting a failure while the operation "
     "was in progress."},
    {WSAECONNABORTED, "An established connection was aborted by the software in your host machine."},
    {WSAECONNRESET, "An existing connection was forcibly closed by the remote host."},
    {WSAENOBUFS,
     "An operation on a socket could not be performed because the system lacked sufficient buffer space "
     "or because a queue was full."},
    {WSAEISCONN, "A connect request was made on an already connected socket."},
    {WSAENOTCONN,
     "A request to send or receive data was disallowed because the socket is not connected and (when "
     "sending on a datagram socket using a sendto call) no address was supplied."},
    {WSAESHUTDOWN,
     "A request to send or receive data was disallowed because the socket had already been shut down in "
     "that direction with a previous shutdown call."},
    {WSAETIMEDOUT,
     "A connection attempt failed because the connected party did not properly respond after a period of "
     "time, or established connection failed because connected host has failed to respond."},
    {WSAECONNREFUSED, "No connection could be made because the target machine actively refused it."},
    {WSAEHOSTDOWN, "A socket operation failed because the destination host was down."},
    {WSAEHOSTUNREACH, "A socket operation was attempted to an unreachable host."},
    {WSANOTINITIALISED, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {WSASYSCALLFAILURE, "A system call that should never fail has failed."},
    {WSAHOST_NOT_FOUND, "No such host is known."},
    {WSATRY_AGAIN,
     "This is usually a temporary error during hostname resolution and means that the local server did "
     "not receive a response from an authoritative server."},
    {WSANO_RECOVERY, "A non-recoverable error occurred during a database lookup."},
    {WSANO_DATA, "The requested name is valid, but no data of the requested type was found."},
};

}  // namespace

std::optional<std::string> GetSocketErrorText(int code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return std::string(entry.text);
  }
  return std::nullopt;
}

int ToSocketError(const std::error_code& error) {
  if (!error) return 0;
  static const std::pair<std::error_code, int> kMap[] = {
      {asio::error::would_block, WSAEWOULDBLOCK},
      {asio::error::try_again, WSAEWOULDBLOCK},
      {asio::error::in_progress, WSAEINPROGRESS},
      {asio::error::already_started, WSAEALREADY},
      {asio::error::connection_refused, WSAECONNREFUSED},
      {asio::error::timed_out, WSAETIMEDOUT},
      {asio::error::connection_reset, WSAECONNRESET},
      {asio::error::connection_aborted, WSAECONNABORTED},
      {asio::error::broken_pipe, WSAECONNRESET},
      {asio::error::eof, WSAECONNRESET},
      {asio::error::network_down, WSAENETDOWN},
      {asio::error::network_unreachable, WSAENETUNREACH},
      {asio::error::network_reset, WSAENETRESET},
      {asio::error::host_unreachable, WSAEHOSTUNREACH},
      {asio::error::not_connected, WSAENOTCONN},
      {asio::error::already_connected, WSAEISCONN},
      {asio::error::shut_down, WSAESHUTDOWN},
      {asio::error::invalid_argument, WSAEINVAL},
      {asio::error::bad_descriptor, WSAENOTSOCK},
      {asio::error::not_socket, WSAENOTSOCK},
      {asio::error::no_buffer_space, WSAENOBUFS},
      {asio::error::no_memory, WSAENOBUFS},
      {asio::error::no_descriptors, WSAEMFILE},
      {asio::error::access_denied, WSAEACCES},
      {asio::error::no_permission, WSAEACCES},
      {asio::error::address_in_use, WSAEADDRINUSE},
      {asio::error::address_family_not_supported, WSAEAFNOSUPPORT},
      {asio::error::message_size, WSAEMSGSIZE},
      {asio::error::interrupted, WSAEINTR},
      {asio::error::fault, WSAEFAULT},
      {asio::error::host_not_found, WSAHOST_NOT_FOUND},
      {asio::error::host_not_found_try_again, WSATRY_AGAIN},
      {asio::error::no_recovery, WSANO_RECOVERY},
      {asio::error::no_data, WSANO_DATA},
      {asio::error::service_not_found, WSAHOST_NOT_FOUND},
      {std::error_code(EADDRNOTAVAIL, std::system_category()), WSAEADDRNOTAVAIL},
      {std::error_code(EHOSTDOWN, std::system_category()), WSAEHOSTDOWN},
  };
  for (const auto& [from, to] : kMap) {
    if (error == from) return to;
  }
  return WSASYSCALLFAILURE;
}

int WSAGetLastError() { return lastSocketError; }

void WSASetLastError(int code) { lastSocketError = code; }

}  // namespace platform

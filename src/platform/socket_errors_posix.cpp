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
    {kWSAEINTR, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {kWSAEBADF, "The file handle supplied is not valid."},
    {kWSAEACCES, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {kWSAEFAULT,
     "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {kWSAEINVAL, "An invalid argument was supplied."},
    {kWSAEMFILE, "Too many open sockets."},
    {kWSAEWOULDBLOCK, "A non-blocking socket operation could not be completed immediately."},
    {kWSAEINPROGRESS, "A blocking operation is currently executing."},
    {kWSAEALREADY,
     "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {kWSAENOTSOCK, "An operation was attempted on something that is not a socket."},
    {kWSAEMSGSIZE,
     "A message sent on a datagram socket was larger than the internal message buffer or some other "
     "network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {kWSAEAFNOSUPPORT, "An address incompatible with the requested protocol was used."},
    {kWSAEADDRINUSE,
     "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {kWSAEADDRNOTAVAIL, "The requested address is not valid in its context."},
    {kWSAENETDOWN, "A socket operation encountered a dead network."},
    {kWSAENETUNREACH, "A socket operation was attempted to an unreachable network."},
    {kWSAENETRESET,
     "The connection has been broken due to keep-alive activity detecting a failure while the operation "
     "was in progress."},
    {kWSAECONNABORTED, "An established connection was aborted by the software in your host machine."},
    {kWSAECONNRESET, "An existing connection was forcibly closed by the remote host."},
    {kWSAENOBUFS,
     "An operation on a socket could not be performed because the system lacked sufficient buffer space "
     "or because a queue was full."},
    {kWSAEISCONN, "A connect request was made on an already connected socket."},
    {kWSAENOTCONN,
     "A request to send or receive data was disallowed because the socket is not connected and (when "
     "sending on a datagram socket using a sendto call) no address was supplied."},
    {kWSAESHUTDOWN,
     "A request to send or receive data was disallowed because the socket had already been shut down in "
     "that direction with a previous shutdown call."},
    {kWSAETIMEDOUT,
     "A connection attempt failed because the connected party did not properly respond after a period of "
     "time, or established connection failed because connected host has failed to respond."},
    {kWSAECONNREFUSED, "No connection could be made because the target machine actively refused it."},
    {kWSAEHOSTDOWN, "A socket operation failed because the destination host was down."},
    {kWSAEHOSTUNREACH, "A socket operation was attempted to an unreachable host."},
    {kWSANOTINITIALISED, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {kWSASYSCALLFAILURE, "A system call that should never fail has failed."},
    {kWSAHOST_NOT_FOUND, "No such host is known."},
    {kWSATRY_AGAIN,
     "This is usually a temporary error during hostname resolution and means that the local server did "
     "not receive a response from an authoritative server."},
    {kWSANO_RECOVERY, "A non-recoverable error occurred during a database lookup."},
    {kWSANO_DATA, "The requested name is valid, but no data of the requested type was found."},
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
      {asio::error::would_block, kWSAEWOULDBLOCK},
      {asio::error::try_again, kWSAEWOULDBLOCK},
      {asio::error::in_progress, kWSAEINPROGRESS},
      {asio::error::already_started, kWSAEALREADY},
      {asio::error::connection_refused, kWSAECONNREFUSED},
      {asio::error::timed_out, kWSAETIMEDOUT},
      {asio::error::connection_reset, kWSAECONNRESET},
      {asio::error::connection_aborted, kWSAECONNABORTED},
      {asio::error::broken_pipe, kWSAECONNRESET},
      {asio::error::eof, kWSAECONNRESET},
      {asio::error::network_down, kWSAENETDOWN},
      {asio::error::network_unreachable, kWSAENETUNREACH},
      {asio::error::network_reset, kWSAENETRESET},
      {asio::error::host_unreachable, kWSAEHOSTUNREACH},
      {asio::error::not_connected, kWSAENOTCONN},
      {asio::error::already_connected, kWSAEISCONN},
      {asio::error::shut_down, kWSAESHUTDOWN},
      {asio::error::invalid_argument, kWSAEINVAL},
      {asio::error::bad_descriptor, kWSAENOTSOCK},
      {asio::error::not_socket, kWSAENOTSOCK},
      {asio::error::no_buffer_space, kWSAENOBUFS},
      {asio::error::no_memory, kWSAENOBUFS},
      {asio::error::no_descriptors, kWSAEMFILE},
      {asio::error::access_denied, kWSAEACCES},
      {asio::error::no_permission, kWSAEACCES},
      {asio::error::address_in_use, kWSAEADDRINUSE},
      {asio::error::address_family_not_supported, kWSAEAFNOSUPPORT},
      {asio::error::message_size, kWSAEMSGSIZE},
      {asio::error::interrupted, kWSAEINTR},
      {asio::error::fault, kWSAEFAULT},
      {asio::error::host_not_found, kWSAHOST_NOT_FOUND},
      {asio::error::host_not_found_try_again, kWSATRY_AGAIN},
      {asio::error::no_recovery, kWSANO_RECOVERY},
      {asio::error::no_data, kWSANO_DATA},
      {asio::error::service_not_found, kWSAHOST_NOT_FOUND},
      {std::error_code(EADDRNOTAVAIL, std::system_category()), kWSAEADDRNOTAVAIL},
      {std::error_code(EHOSTDOWN, std::system_category()), kWSAEHOSTDOWN},
  };
  for (const auto& [from, to] : kMap) {
    if (error == from) return to;
  }
  return kWSASYSCALLFAILURE;
}

int WSAGetLastError() { return lastSocketError; }

void WSASetLastError(int code) { lastSocketError = code; }

}  // namespace platform

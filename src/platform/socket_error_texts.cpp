#include "platform/socket_error_texts.h"

#include "platform/socket_errors.h"

namespace platform {
namespace {

struct ErrorText {
  int code;
  const char* text;
};

// The texts Windows shows for these numbers.
constexpr ErrorText kErrorTexts[] = {
    {kWSAEINTR, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {kWSAEBADF, "The file handle supplied is not valid."},
    {kWSAEACCES, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {kWSAEFAULT, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {kWSAEINVAL, "An invalid argument was supplied."},
    {kWSAEMFILE, "Too many open sockets."},
    {kWSAEWOULDBLOCK, "A non-blocking socket operation could not be completed immediately."},
    {kWSAEINPROGRESS, "A blocking operation is currently executing."},
    {kWSAEALREADY, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {kWSAENOTSOCK, "An operation was attempted on something that is not a socket."},
    {kWSAEMSGSIZE,
     "A message sent on a datagram socket was larger than the internal message buffer or some other "
     "network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {kWSAEAFNOSUPPORT, "An address incompatible with the requested protocol was used."},
    {kWSAEADDRINUSE, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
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

std::optional<std::string> WindowsSocketErrorText(int code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return std::string(entry.text);
  }
  return std::nullopt;
}

}  // namespace platform

#include "platform/socket_error_texts.h"
#include "platform/socket_errors.h"

#include <asio/error.hpp>

#include <winsock2.h>

#include <utility>

#include "platform/win32_error_text.h"

namespace platform {

std::optional<std::string> GetSocketErrorText(int code) {
  // Only the Windows Sockets range; the system has texts for other numbers too.
  if (code < WSABASEERR || code >= WSABASEERR + 2000) return std::nullopt;
  const std::string text = Win32ErrorText(static_cast<unsigned long>(code));
  // A system without a text of its own (Wine lacks some) gets Windows' text.
  if (text == "error " + std::to_string(code)) return WindowsSocketErrorText(code);
  return text;
}

int ToSocketError(const std::error_code& error) {
  if (!error) return 0;
  if (error.category() == std::system_category() || error.category() == asio::system_category()) {
    const int code = error.value();
    if (code >= WSABASEERR && code < WSABASEERR + 2000) return code;
    // Win32 errors that overlapped socket calls report instead.
    switch (code) {
      case ERROR_CONNECTION_REFUSED:
        return WSAECONNREFUSED;
      case ERROR_NETNAME_DELETED:
        return WSAECONNRESET;
      case ERROR_CONNECTION_ABORTED:
        return WSAECONNABORTED;
      case ERROR_SEM_TIMEOUT:
        return WSAETIMEDOUT;
      case ERROR_NETWORK_UNREACHABLE:
        return WSAENETUNREACH;
      case ERROR_HOST_UNREACHABLE:
        return WSAEHOSTUNREACH;
      case ERROR_PORT_UNREACHABLE:
        return WSAECONNREFUSED;
      case ERROR_OPERATION_ABORTED:
        return WSAEINTR;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        return WSAENOBUFS;
      default:
        break;
    }
  }
  if (error == asio::error::eof) return WSAECONNRESET;
  if (error == asio::error::host_not_found) return WSAHOST_NOT_FOUND;
  if (error == asio::error::host_not_found_try_again) return WSATRY_AGAIN;
  if (error == asio::error::no_recovery) return WSANO_RECOVERY;
  if (error == asio::error::no_data) return WSANO_DATA;
  if (error == asio::error::service_not_found) return WSAHOST_NOT_FOUND;
  return WSASYSCALLFAILURE;
}

namespace {
// Our own copy: the system's last error is also changed by unrelated calls
// (waiting for a thread, for one).
thread_local int lastSocketError = 0;
}  // namespace

int WSAGetLastError() { return lastSocketError; }

void WSASetLastError(int code) {
  lastSocketError = code;
  ::WSASetLastError(code);
}

}  // namespace platform

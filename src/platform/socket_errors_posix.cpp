#include "platform/socket_error_texts.h"
#include "platform/socket_errors.h"

#include <asio/error.hpp>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

thread_local int lastSocketError = 0;

}  // namespace

std::optional<std::string> GetSocketErrorText(int code) { return WindowsSocketErrorText(code); }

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

// Windows Sockets error numbers, their message texts and the calling thread's
// last socket error. The system reports socket failures in these numbers
// (10035 under way, 10061 refused, 11001 host not found, ...), so every socket
// failure of the platform is translated into one of them. The names carry a
// k because the Windows headers make the plain names macros.
#pragma once
#include <optional>
#include <string>
#include <system_error>

namespace platform {

constexpr int kWSAEINTR = 10004;
constexpr int kWSAEBADF = 10009;
constexpr int kWSAEACCES = 10013;
constexpr int kWSAEFAULT = 10014;
constexpr int kWSAEINVAL = 10022;
constexpr int kWSAEMFILE = 10024;
constexpr int kWSAEWOULDBLOCK = 10035;
constexpr int kWSAEINPROGRESS = 10036;
constexpr int kWSAEALREADY = 10037;
constexpr int kWSAENOTSOCK = 10038;
constexpr int kWSAEMSGSIZE = 10040;
constexpr int kWSAEAFNOSUPPORT = 10047;
constexpr int kWSAEADDRINUSE = 10048;
constexpr int kWSAEADDRNOTAVAIL = 10049;
constexpr int kWSAENETDOWN = 10050;
constexpr int kWSAENETUNREACH = 10051;
constexpr int kWSAENETRESET = 10052;
constexpr int kWSAECONNABORTED = 10053;
constexpr int kWSAECONNRESET = 10054;
constexpr int kWSAENOBUFS = 10055;
constexpr int kWSAEISCONN = 10056;
constexpr int kWSAENOTCONN = 10057;
constexpr int kWSAESHUTDOWN = 10058;
constexpr int kWSAETIMEDOUT = 10060;
constexpr int kWSAECONNREFUSED = 10061;
constexpr int kWSAEHOSTDOWN = 10064;
constexpr int kWSAEHOSTUNREACH = 10065;
constexpr int kWSANOTINITIALISED = 10093;
constexpr int kWSASYSCALLFAILURE = 10107;
constexpr int kWSAHOST_NOT_FOUND = 11001;
constexpr int kWSATRY_AGAIN = 11002;
constexpr int kWSANO_RECOVERY = 11003;
constexpr int kWSANO_DATA = 11004;

// The system's message text for a socket error number, without a trailing
// line break; nullopt for a number that has no text.
std::optional<std::string> GetSocketErrorText(int code);

// The socket error number for an operating-system or resolver error. 0 for no
// error; kWSASYSCALLFAILURE for a failure that has no socket equivalent.
int ToSocketError(const std::error_code& error);

// The calling thread's last socket error, as set by the failing socket call.
int WSAGetLastError();
void WSASetLastError(int code);

}  // namespace platform

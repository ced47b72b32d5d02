// Windows Sockets error numbers, their message texts and the calling thread's
// last socket error. The system reports socket failures in these numbers
// (10035 under way, 10061 refused, 11001 host not found, ...), so every socket
// failure of the platform is translated into one of them.
#pragma once
#include <optional>
#include <string>
#include <system_error>

namespace platform {

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSASYSCALLFAILURE = 10107;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The system's message text for a socket error number, without a trailing
// line break; nullopt for a number that has no text.
std::optional<std::string> GetSocketErrorText(int code);

// The socket error number for an operating-system or resolver error. 0 for no
// error; WSASYSCALLFAILURE for a failure that has no socket equivalent.
int ToSocketError(const std::error_code& error);

// The calling thread's last socket error, as set by the failing socket call.
int WSAGetLastError();
void WSASetLastError(int code);

}  // namespace platform

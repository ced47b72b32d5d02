// Apart from the test server: the kernel's tcp_info, which has the segment
// counts, clashes with the C library's older one that asio brings in.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace simconnect::testing {

unsigned SegmentsReceived(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
  return info.tcpi_segs_in;
}

}  // namespace simconnect::testing

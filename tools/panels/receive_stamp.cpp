#include "receive_stamp.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <sys/socket.h>

namespace panels {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::chrono::nanoseconds SinceEpoch(const timespec& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// The kernel stamps in wall-clock time. Its distance from now on the wall
// clock is the data's age; reading both clocks back to back (again if the
// thread was preempted between them) keeps that age exact to microseconds.
SteadyClock::time_point ToSteady(const timespec& stamp) {
  SteadyClock::time_point before, after;
  timespec wall{};
  for (int attempt = 0; attempt < 5; ++attempt) {
    before = SteadyClock::now();
    clock_gettime(CLOCK_REALTIME, &wall);
    after = SteadyClock::now();
    if (after - before < std::chrono::microseconds(20)) break;
  }
  const auto age = SinceEpoch(wall) - SinceEpoch(stamp);
  const SteadyClock::time_point now = before + (after - before) / 2;
  if (age < std::chrono::nanoseconds::zero()) return now;  // the wall clock was set back
  return now - std::chrono::duration_cast<SteadyClock::duration>(age);
}

}  // namespace

bool EnableReceiveStamps(int socket) {
  const int flags = SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE;
  return setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags) == 0;
}

StampedRead ReadStamped(int socket, std::span<char> buffer) {
  iovec data{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(scm_timestamping)) * 2];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;

  StampedRead read;
  read.bytes = recvmsg(socket, &message, MSG_DONTWAIT);
  read.readAt = SteadyClock::now();
  if (read.bytes < 0) {
    read.error = errno;
    return read;
  }
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPING) continue;
    scm_timestamping stamps{};
    std::memcpy(&stamps, CMSG_DATA(header), sizeof stamps);
    if (stamps.ts[0].tv_sec != 0 || stamps.ts[0].tv_nsec != 0) read.arrived = ToSteady(stamps.ts[0]);
  }
  return read;
}

}  // namespace panels

// What /proc says about a running process: CPU time, context switches of all
// its threads, memory, threads and descriptors.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ThreadSwitches {
  std::string name;
  std::uint64_t switches = 0;  // voluntary + involuntary
};

struct ProcessSample {
  double cpuSeconds = 0;                  // utime + stime of /proc/pid/stat (clock-tick resolution)
  std::uint64_t runtimeNs = 0;            // sum over live threads of /proc/pid/task/*/schedstat (nanoseconds)
  std::uint64_t switches = 0;             // sum over live threads
  std::map<int, ThreadSwitches> threads;  // by thread id
  long rssKb = 0;                         // VmRSS
  long peakRssKb = 0;                     // VmHWM
  long anonymousKb = 0;                   // RssAnon: heap, stacks, data
  long proportionalKb = 0;                // Pss: shared pages divided among the processes that map them
  long fileKb = 0;                        // RssFile: mapped code and read-only data of the binary and libraries
  int fds = 0;
};

ProcessSample Probe(pid_t pid);

// The `count` files (or [heap], [stack], anonymous) holding the most resident
// memory, from /proc/pid/smaps: kB and name, largest first.
std::vector<std::pair<long, std::string>> LargestMappings(pid_t pid, std::size_t count);

/*
 * Samples a live process from /proc. Probe takes CPU ticks from stat, walks every thread under
 * task/ to sum schedstat run time and context switches from status, then reads memory figures from
 * status and smaps_rollup and counts entries under fd. LargestMappings scans smaps and adds each
 * Rss line to the name of the mapping header above it, then returns the biggest totals.
 */
#include "process_probe.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after "Key:" at the start of a line of a /proc status file, 0 without it.
long StatusField(const std::string& status, std::string_view key) {
  // The search resumes one past each hit, so an occurrence that does not start a line is skipped:
  // the match inside "nonvoluntary_ctxt_switches" when looking for "voluntary_ctxt_switches", or
  // "SwapPss" when looking for "Pss".
  for (auto at = status.find(key); at != std::string::npos; at = status.find(key, at + 1)) {
    const auto colon = at + key.size();
    if ((at == 0 || status[at - 1] == '\n') && colon < status.size() && status[colon] == ':') {
      // stol skips the whitespace and stops at the unit, so "VmRSS:\t  1234 kB" gives 1234.
      return std::stol(status.substr(colon + 1));
    }
  }
  return 0;
}

}  // namespace

ProcessSample Probe(pid_t pid) {
  namespace fs = std::filesystem;
  const std::string base = "/proc/" + std::to_string(pid);
  ProcessSample sample;

  // Fields 14 and 15 of stat, counted after the command name's closing parenthesis.
  std::string stat = ReadAll(base + "/stat");
  // The command name may itself hold ')' and spaces, so the last ')' is used; skipping ") " lands
  // on field 3, which is where index starts.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  // Ticks over ticks per second: 250 ticks at 100 per second give 2.5 s.
  sample.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));

  // With the error_code overload, a task or fd folder that cannot be opened yields no entries
  // instead of throwing.
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(base + "/task", ec)) {
    const std::string path = task.path().string();
    std::istringstream schedstat(ReadAll(path + "/schedstat"));
    std::uint64_t runtime = 0;
    // The first schedstat number is the thread's time on CPU in nanoseconds.
    schedstat >> runtime;
    sample.runtimeNs += runtime;
    std::string status = ReadAll(path + "/status");
    ThreadSwitches thread;
    thread.switches = static_cast<std::uint64_t>(StatusField(status, "voluntary_ctxt_switches") +
                                                 StatusField(status, "nonvoluntary_ctxt_switches"));
    thread.name = ReadAll(path + "/comm");
    // comm ends with a newline.
    if (!thread.name.empty() && thread.name.back() == '\n') thread.name.pop_back();
    sample.switches += thread.switches;
    // Each task directory is named after its thread id.
    sample.threads[std::stoi(task.path().filename().string())] = thread;
  }

  const std::string status = ReadAll(base + "/status");
  sample.rssKb = StatusField(status, "VmRSS");
  sample.peakRssKb = StatusField(status, "VmHWM");
  sample.anonymousKb = StatusField(status, "RssAnon");
  sample.fileKb = StatusField(status, "RssFile");
  // The ':' check keeps "Pss_Anon:" and similar keys from matching "Pss".
  sample.proportionalKb = StatusField(ReadAll(base + "/smaps_rollup"), "Pss");
  for ([[maybe_unused]] const auto& fd : fs::directory_iterator(base + "/fd", ec)) ++sample.fds;
  return sample;
}

std::vector<std::pair<long, std::string>> LargestMappings(pid_t pid, std::size_t count) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, long> byName;
  std::string line;
  std::string name;
  while (std::getline(smaps, line)) {
    // Rss lines count towards the most recent header's name.
    if (line.rfind("Rss:", 0) == 0) {
      byName[name] += std::stol(line.substr(4));
    } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      // A mapping's header: range, permissions, offset, device, inode, then the name if any.
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      // The rest of the line is the name, inner spaces included.
      std::getline(fields >> std::ws, name);
      // All nameless mappings are pooled under one key.
      if (name.empty()) name = "(anonymous)";
    }
  }
  std::vector<std::pair<long, std::string>> largest;
  // Summing by name merges the several segments of one file into a single entry.
  for (const auto& [mapping, kb] : byName) largest.emplace_back(kb, mapping);
  // Sorted by kB descending; ties are ordered by name descending.
  std::sort(largest.begin(), largest.end(), std::greater<>());
  if (largest.size() > count) largest.resize(count);
  return largest;
}

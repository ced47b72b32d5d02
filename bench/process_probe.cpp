#include "process_probe.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after "Key:" in a /proc status file, 0 without it.
long StatusField(const std::string& status, const std::string& key) {
  auto at = status.find("\n" + key + ":");
  if (at == std::string::npos) return 0;
  return std::stol(status.substr(at + key.size() + 2));
}

}  // namespace

ProcessSample Probe(pid_t pid) {
  namespace fs = std::filesystem;
  const std::string base = "/proc/" + std::to_string(pid);
  ProcessSample sample;

  // Fields 14 and 15 of stat, counted after the command name's closing parenthesis.
  std::string stat = ReadAll(base + "/stat");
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
  sample.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));

  std::error_code ec;
  for (const auto& task : fs::directory_iterator(base + "/task", ec)) {
    const std::string path = task.path().string();
    std::istringstream schedstat(ReadAll(path + "/schedstat"));
    std::uint64_t runtime = 0;
    schedstat >> runtime;
    sample.runtimeNs += runtime;
    std::string status = ReadAll(path + "/status");
    ThreadSwitches thread;
    thread.switches = static_cast<std::uint64_t>(StatusField(status, "voluntary_ctxt_switches") +
                                                 StatusField(status, "nonvoluntary_ctxt_switches"));
    thread.name = ReadAll(path + "/comm");
    if (!thread.name.empty() && thread.name.back() == '\n') thread.name.pop_back();
    sample.switches += thread.switches;
    sample.threads[std::stoi(task.path().filename().string())] = thread;
  }

  std::string status = "\n" + ReadAll(base + "/status");
  sample.rssKb = StatusField(status, "VmRSS");
  sample.peakRssKb = StatusField(status, "VmHWM");
  for ([[maybe_unused]] const auto& fd : fs::directory_iterator(base + "/fd", ec)) ++sample.fds;
  return sample;
}

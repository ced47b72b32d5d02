// zelnora-bench: the real program's latencies, idle cost and memory, measured
// from relays on both of its links (see docs/performance.md).
//
// Usage: zelnora-bench [--samples N] [--idle-seconds S] [--bulk N]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "bench_rig.h"
#include "latency_stats.h"
#include "link_recorder.h"
#include "loopback_floor.h"
#include "process_probe.h"

namespace {

using namespace std::chrono_literals;
using Clock = TapRelay::Clock;
using Samples = std::vector<std::chrono::nanoseconds>;

// How much later than asked a sleep of `pause` ends, `samples` times.
Samples MeasureSleepOvershoot(int samples, std::chrono::milliseconds pause) {
  Samples overshoots;
  for (int i = 0; i < samples; ++i) {
    const auto start = Clock::now();
    std::this_thread::sleep_for(pause);
    overshoots.push_back(Clock::now() - start - pause);
  }
  return overshoots;
}

// Every display write is preceded by this pause before its command goes out.
constexpr auto kPauseBeforeDisplay = 4ms;
// Idle: one input after the display the last one caused is written. During
// updates: a spacing that drifts against their 20 ms, to meet every phase.
constexpr auto kIdleInputSpacing = 80ms;
constexpr auto kUpdatesInputSpacing = 37ms;

struct Options {
  int samples = 400;
  int idleSeconds = 10;
  int bulk = 10000;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--samples") == 0) options.samples = value;
    if (std::strcmp(argv[i], "--idle-seconds") == 0) options.idleSeconds = value;
    if (std::strcmp(argv[i], "--bulk") == 0) options.bulk = value;
  }
  return options;
}

struct Verdict {
  std::string what;
  bool met;
};

class Bench {
 public:
  explicit Bench(const Options& options)
      : options_(options),
        rig_([this](auto direction, auto unit, auto at) { recorder_.OnSimulatorLink(direction, unit, at); },
             [this](auto direction, auto unit, auto at) { recorder_.OnControllerLink(direction, unit, at); }) {}

  void Run() {
    // Before any thread exists: it forks.
    floor_ = Summarize(MeasureLoopbackFloor(options_.samples * 5, 2ms));
    PrintLatency("loopback floor: relay round trip", floor_);
    // The same relay, its lines as far apart as the inputs below: a machine
    // that sleeps longer between them takes longer to wake.
    idleFloor_ = Summarize(MeasureLoopbackFloor(options_.samples, kIdleInputSpacing));
    PrintLatency(SpacedRelayTitle(kIdleInputSpacing, "the idle inputs"), idleFloor_);
    updatesFloor_ = Summarize(MeasureLoopbackFloor(options_.samples, kUpdatesInputSpacing));
    PrintLatency(SpacedRelayTitle(kUpdatesInputSpacing, "the inputs during updates"), updatesFloor_);

    sleepOvershoot_ = Summarize(MeasureSleepOvershoot(options_.samples, kPauseBeforeDisplay));
    PrintLatency("a 4 ms sleep's overshoot on this machine now (what the pauses may add)", sleepOvershoot_);

    rig_.Start();
    WaitUntilUsable();
    CaptureDataMessages();

    MeasureIdle();
    MeasureInputToEvent("input -> event, idle", false, 1000, idleFloor_);
    // Again, from the simulator's state now: a message captured before an
    // input went astray would change more than the shown frequency, and each
    // would cost the displays' whole pacing.
    CaptureDataMessages();
    MeasureDataToDisplay();
    MeasureInputToEvent("input -> event, updates every 20 ms", true, 2000, updatesFloor_);
    MeasureMemory();

    std::printf("\nTargets\n");
    for (const auto& verdict : verdicts_)
      std::printf("  %-4s %s\n", verdict.met ? "met" : "MISS", verdict.what.c_str());
  }

 private:
  // Inputs made while the boards are still being discovered are ignored.
  void WaitUntilUsable() {
    for (int attempt = 0; attempt < 60; ++attempt) {
      if (InputToEvent(attempt % 2 == 0 ? 1 : -1, 500ms)) return;
    }
    throw std::runtime_error("no event ever reached the simulator");
  }

  // One encoder step: from the input line reaching the program to its event leaving it.
  std::optional<std::chrono::nanoseconds> InputToEvent(int step, std::chrono::milliseconds timeout = 2000ms) {
    const auto before = recorder_.Now();
    rig_.Panels(step > 0 ? "turn 1 2 1" : "turn 1 2 -1");
    if (!recorder_.WaitFor([&](const auto& now) { return now.inputs > before.inputs && now.events > before.events; },
                           timeout)) {
      return std::nullopt;
    }
    return recorder_.EventAt(before.events) - recorder_.InputAt(before.inputs);
  }

  // A data message as the simulator sends it after `variable` changed to `value` MHz.
  std::string CaptureData(const std::string& variable, const std::string& value) {
    const auto before = recorder_.Now();
    const std::string answer = rig_.Sim("set \"" + variable + "\" " + value + " MHz");
    if (answer.rfind("ok", 0) != 0) throw std::runtime_error("set " + variable + ": " + answer);
    if (!recorder_.WaitFor([&](const auto& now) { return now.dataMessages > before.dataMessages; }, 2000ms)) {
      throw std::runtime_error("no data message after setting " + variable);
    }
    std::this_thread::sleep_for(200ms);  // the displays it causes
    return recorder_.DataMessage(before.dataMessages);
  }

  // Two values for the shown frequency (COM1 active, on the MultiCOM's upper
  // window) and two for one it does not show (COM2 active).
  void CaptureDataMessages() {
    shown_[0] = CaptureData("COM ACTIVE FREQUENCY:1", "119.000");
    shown_[1] = CaptureData("COM ACTIVE FREQUENCY:1", "118.000");
    hidden_[0] = CaptureData("COM ACTIVE FREQUENCY:2", "120.000");
    hidden_[1] = CaptureData("COM ACTIVE FREQUENCY:2", "124.850");
  }

  void MeasureIdle() {
    std::this_thread::sleep_for(2s);
    const auto counts = recorder_.Now();
    const ProcessSample first = Probe(rig_.ProgramPid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(options_.idleSeconds));
    const ProcessSample last = Probe(rig_.ProgramPid());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuPercent = static_cast<double>(last.runtimeNs - first.runtimeNs) / 1e9 / seconds * 100.0;
    const double statPercent = (last.cpuSeconds - first.cpuSeconds) / seconds * 100.0;
    const double wakeups = static_cast<double>(last.switches - first.switches) / seconds;
    const auto after = recorder_.Now();
    const bool quiet = after.inputs == counts.inputs && after.events == counts.events &&
                       after.dataMessages == counts.dataMessages && after.displays == counts.displays;
    std::printf("\nidle, both links up, %.1f s%s\n", seconds, quiet ? "" : " (TRAFFIC SEEN: not idle)");
    std::printf("  CPU %.4f %% of a core (schedstat), %.2f %% (stat, 10 ms ticks)\n", cpuPercent, statPercent);
    std::printf("  wake-ups %.2f /s (context switches of all threads)\n", wakeups);
    PrintThreadSwitches(first, last, seconds, "/s");
    std::printf("  threads %zu, descriptors %d, RSS %ld kB\n", last.threads.size(), last.fds, last.rssKb);
    Judge("idle CPU <= 0.05 % of a core: " + Format(cpuPercent, "%.4f %%"), cpuPercent <= 0.05);
    Judge("idle wake-ups <= 2 /s: " + Format(wakeups, "%.2f /s"), wakeups <= 2.0);
  }

  // Encoder steps, one at a time, back and forth so the frequency stays put.
  // `updates`: meanwhile the shown frequency changes every 20 ms.
  // `spacedFloor`: the relay's round trip with its lines as far apart as these inputs.
  void MeasureInputToEvent(const std::string& title, bool updates, double p99TargetUs,
                           const LatencySummary& spacedFloor) {
    std::atomic<bool> running{updates};
    std::thread updater;
    if (updates) {
      updater = std::thread([&] {
        auto next = Clock::now();
        for (int i = 0; running; ++i) {
          next += 20ms;
          std::this_thread::sleep_until(next);
          rig_.SimulatorLink().InjectToProgram(shown_[i % 2]);
        }
      });
    }
    Samples samples;
    int lost = 0;
    const ProcessSample first = Probe(rig_.ProgramPid());
    for (int i = 0; i < options_.samples; ++i) {
      // Idle: after the display the step causes is written. With updates: at
      // phases that drift against the 20 ms of the updates.
      std::this_thread::sleep_for(updates ? kUpdatesInputSpacing : kIdleInputSpacing);
      if (auto latency = InputToEvent(i % 2 == 0 ? 1 : -1)) {
        samples.push_back(*latency);
      } else {
        ++lost;
      }
    }
    running = false;
    if (updater.joinable()) updater.join();
    const ProcessSample last = Probe(rig_.ProgramPid());
    const LatencySummary summary = Summarize(samples);
    PrintLatency(title, summary);
    std::printf("  against the relay at the same spacing: p50 %.1fx, p99 %.1fx\n", summary.p50Us / spacedFloor.p50Us,
                summary.p99Us / spacedFloor.p99Us);
    if (lost > 0) std::printf("  %d inputs without an event within 2 s\n", lost);
    PrintAbove(samples, std::chrono::microseconds(static_cast<long long>(p99TargetUs)));
    std::printf("  context switches of the program's threads per input (with the displays it causes%s):\n",
                updates ? " and the updates" : "");
    PrintThreadSwitches(first, last, options_.samples, "");
    Judge(title + ": p50 <= 3x floor: " + Format(summary.p50Us / floor_.p50Us, "%.1fx"),
          summary.p50Us <= 3 * floor_.p50Us);
    Judge(title + ": p50 <= 3x the relay at the same spacing: " + Format(summary.p50Us / spacedFloor.p50Us, "%.1fx"),
          summary.p50Us <= 3 * spacedFloor.p50Us);
    Judge(title + ": p99 <= " + Format(p99TargetUs, "%.0f us") + ": " + Format(summary.p99Us, "%.0f us"),
          summary.p99Us <= p99TargetUs && lost == 0);
  }

  // A shown frequency changes: from its message reaching the program to the
  // first display command leaving it, minus the pause before that command.
  void MeasureDataToDisplay() {
    Samples samples;
    int lost = 0;
    const ProcessSample first = Probe(rig_.ProgramPid());
    for (int i = 0; i < options_.samples; ++i) {
      std::this_thread::sleep_for(60ms);
      const auto before = recorder_.Now();
      const auto sent = rig_.SimulatorLink().InjectToProgram(shown_[i % 2]);
      if (!sent || !recorder_.WaitFor([&](const auto& now) { return now.displays > before.displays; }, 2000ms)) {
        ++lost;
        continue;
      }
      samples.push_back(recorder_.DisplayAt(before.displays) - *sent - kPauseBeforeDisplay);
    }
    const LatencySummary summary = Summarize(samples);
    const ProcessSample last = Probe(rig_.ProgramPid());
    PrintLatency("data -> first display command, beyond the 4 ms pause", summary);
    if (lost > 0) std::printf("  %d data messages without a display command within 2 s\n", lost);
    PrintAbove(samples, 1000us);
    PrintHistogram(samples);
    std::printf("  context switches of the program's threads per data message:\n");
    PrintThreadSwitches(first, last, options_.samples, "");
    Judge("data -> display: p99 <= 1 ms beyond the pause: " + Format(summary.p99Us, "%.0f us"),
          summary.p99Us <= 1000 && lost == 0);
  }

  void MeasureMemory() {
    const pid_t pid = rig_.ProgramPid();
    const ProcessSample start = Probe(pid);
    // Inputs, 100 steps to a command, back and forth.
    const auto before = recorder_.Now();
    for (int sent = 0, i = 0; sent < options_.bulk; sent += 100, ++i) {
      rig_.Panels(i % 2 == 0 ? "turn 1 2 100" : "turn 1 2 -100");
    }
    const auto wanted = before.events + static_cast<std::size_t>(options_.bulk / 100 * 100);
    if (!recorder_.WaitFor([&](const auto& now) { return now.events >= wanted; }, 300s)) {
      std::printf("  not every input reached the simulator: %zu of %d\n", recorder_.Now().events - before.events,
                  options_.bulk);
    }
    std::this_thread::sleep_for(1s);
    const ProcessSample afterInputs = Probe(pid);
    // Data messages back to back, for a frequency no window shows (a shown
    // one costs 8 ms of specified pauses each).
    for (int i = 0; i < options_.bulk; ++i) rig_.SimulatorLink().InjectToProgram(hidden_[i % 2]);
    std::this_thread::sleep_for(1s);
    const ProcessSample afterData = Probe(pid);
    std::printf(
        "\nmemory (VmRSS)\n  at start %ld kB, after %d inputs %ld kB, after %d data messages %ld kB, peak %ld kB\n",
        start.rssKb, options_.bulk, afterInputs.rssKb, options_.bulk, afterData.rssKb, afterData.peakRssKb);
    std::printf(
        "  of which anonymous (heap, stacks) %ld kB, file-backed (code of the program and its libraries) %ld kB\n",
        afterData.anonymousKb, afterData.fileKb);
    std::printf("  proportional set size (shared pages split among the processes mapping them) %ld kB\n",
                afterData.proportionalKb);
    std::printf("  largest resident mappings:\n");
    for (const auto& [kb, name] : LargestMappings(pid, 8)) std::printf("    %6ld kB  %s\n", kb, name.c_str());
    std::printf("  threads %zu, descriptors %d\n", afterData.threads.size(), afterData.fds);
    Judge("RSS <= 6 MB after inputs and data: " + Format(afterData.rssKb / 1024.0, "%.2f MB"),
          afterData.rssKb <= 6 * 1024);
  }

  // Context switches of each thread of the program between two probes, per `unit`.
  static void PrintThreadSwitches(const ProcessSample& first, const ProcessSample& last, double divisor,
                                  const char* unit) {
    for (const auto& [tid, thread] : last.threads) {
      auto earlier = first.threads.find(tid);
      const std::uint64_t base = earlier == first.threads.end() ? 0 : earlier->second.switches;
      std::printf("    thread %-7d %-16s %.2f %s\n", tid, thread.name.c_str(),
                  static_cast<double>(thread.switches - base) / divisor, unit);
    }
  }

  // Samples by whole milliseconds, up to 10 ms.
  static void PrintHistogram(const Samples& samples) {
    int buckets[11] = {};
    for (auto sample : samples) ++buckets[std::clamp<long long>(sample.count() / 1000000, 0, 10)];
    std::printf("  by milliseconds:");
    for (int i = 0; i < 11; ++i) {
      if (buckets[i] > 0) std::printf(" [%d%s] %d", i, i == 10 ? "+" : "", buckets[i]);
    }
    std::printf("\n");
  }

  // How many samples took longer than `limit`.
  static void PrintAbove(const Samples& samples, std::chrono::microseconds limit) {
    const auto above = std::count_if(samples.begin(), samples.end(), [&](auto sample) { return sample > limit; });
    std::printf("  %td of %zu above %lld us\n", above, samples.size(), static_cast<long long>(limit.count()));
  }

  void PrintLatency(const std::string& title, const LatencySummary& summary) {
    std::printf("\n%s (%zu samples)\n", title.c_str(), summary.count);
    std::printf("  p50 %8.1f us", summary.p50Us);
    const bool against = &summary != &floor_ && &summary != &sleepOvershoot_;
    if (floor_.p50Us > 0 && against) std::printf("  (%.1fx floor)", summary.p50Us / floor_.p50Us);
    std::printf("\n  p99 %8.1f us", summary.p99Us);
    if (floor_.p99Us > 0 && against) std::printf("  (%.1fx floor)", summary.p99Us / floor_.p99Us);
    std::printf("\n  max %8.1f us\n", summary.maxUs);
    std::fflush(stdout);
  }

  static std::string SpacedRelayTitle(std::chrono::milliseconds spacing, const std::string& like) {
    return "the relay with its lines " + std::to_string(spacing.count()) + " ms apart, as " + like;
  }

  static std::string Format(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
  }

  void Judge(const std::string& what, bool met) { verdicts_.push_back({what, met}); }

  Options options_;
  LinkRecorder recorder_;
  BenchRig rig_;
  LatencySummary floor_;
  LatencySummary idleFloor_;
  LatencySummary updatesFloor_;
  LatencySummary sleepOvershoot_;
  std::string shown_[2];
  std::string hidden_[2];
  std::vector<Verdict> verdicts_;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    Bench bench(ParseOptions(argc, argv));
    bench.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelnora-bench: %s\n", error.what());
    return 1;
  }
  return 0;
}

// zelnora-bench: the real program's latencies, idle cost and memory, measured
// from relays on both of its links (see docs/performance.md).
//
// Usage: zelnora-bench [--samples N] [--idle-seconds S] [--bulk N] [--rounds N]
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "bench_rig.h"
#include "floor_relay.h"
#include "latency_stats.h"
#include "link_recorder.h"
#include "process_probe.h"

namespace {

using namespace std::chrono_literals;
using Clock = TapRelay::Clock;
using Samples = std::vector<std::chrono::nanoseconds>;

// The room the controller gets before and after every display write: a
// display command goes out no sooner than this twice over after the one
// before it.
constexpr auto kRoomAroundDisplay = 4ms;
// Idle: one input after the display the last one caused is written. During
// updates: a spacing that drifts against their 20 ms, to meet every phase.
constexpr auto kIdleInputSpacing = 80ms;
constexpr auto kUpdatesInputSpacing = 37ms;
constexpr auto kUpdatesPeriod = 20ms;
constexpr int kBurstInputs = 100;
constexpr int kBulkLines = 50000;
// A simulator sending a COM1 change this often, for the cost figure.
constexpr auto kFrequentUpdatesPeriod = 10ms;

// Encoder 2 of the MultiCOM in connector 1, one step: W one way, C the other.
std::string EncoderLine(bool clockwise) { return clockwise ? "B1=EN:2:W\r\n" : "B1=EN:2:C\r\n"; }

std::string EncoderLines(int count, bool clockwise) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += EncoderLine(clockwise);
  return lines;
}

struct Options {
  int samples = 400;
  int idleSeconds = 10;
  int bulk = 10000;
  int rounds = 3;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--samples") == 0) options.samples = value;
    if (std::strcmp(argv[i], "--idle-seconds") == 0) options.idleSeconds = value;
    if (std::strcmp(argv[i], "--bulk") == 0) options.bulk = value;
    if (std::strcmp(argv[i], "--rounds") == 0) options.rounds = std::max(1, value);
  }
  return options;
}

// One target, with its figure from every round it was measured in.
struct Target {
  std::string what;
  double limit = 0;
  bool atLeast = false;  // the figure must reach the limit rather than stay below it
  const char* format = "%.2f";
  std::vector<double> figures;
  bool sound = true;  // nothing lost or out of order in any round

  // The middle round; of two middle ones, the worse.
  double Median() const {
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    return atLeast ? sorted[(sorted.size() - 1) / 2] : sorted[sorted.size() / 2];
  }
  bool Meets(double figure) const { return atLeast ? figure >= limit : figure <= limit; }
};

class Bench {
 public:
  explicit Bench(const Options& options)
      : options_(options),
        floorRelay_([this](auto line, auto at) { recorder_.OnFloorRelay(line, at); }),
        rig_([this](auto direction, auto unit, auto at) { recorder_.OnSimulatorLink(direction, unit, at); },
             [this](auto direction, auto unit, auto at) { recorder_.OnControllerLink(direction, unit, at); }) {}

  void Run() {
    rig_.Start();
    WaitUntilUsable();
    CaptureDataMessages();
    MeasureIdle();

    for (round_ = 1; round_ <= options_.rounds; ++round_) {
      std::printf("\n=== round %d of %d\n", round_, options_.rounds);
      MeasureInputToEvent("input -> event, idle", false, kIdleInputSpacing);
      MeasureInputToEvent("input -> event, updates every 20 ms", true, kUpdatesInputSpacing);
      MeasureBursts();
      MeasureBulk();
      // Again, from the simulator's state now: a message captured before an
      // input went astray would change more than the shown frequency, and
      // each would cost the displays' whole pacing.
      CaptureDataMessages();
      MeasureDataToDisplay();
      MeasureFrequentUpdates();
    }
    round_ = 0;
    MeasureMemory();

    std::printf("\nTargets (a figure per round; the verdict is on the middle round)\n");
    for (const auto& target : targets_) {
      std::string figures;
      for (double figure : target.figures) figures += (figures.empty() ? "" : ", ") + Format(figure, target.format);
      const int metIn = static_cast<int>(
          std::count_if(target.figures.begin(), target.figures.end(), [&](double f) { return target.Meets(f); }));
      const bool met = target.Meets(target.Median()) && target.sound;
      std::printf("  %-4s %s %s %s: %s", met ? "met" : "MISS", target.what.c_str(),
                  target.atLeast ? ">=" : "<=", Format(target.limit, target.format).c_str(), figures.c_str());
      if (target.figures.size() > 1) std::printf(" (met in %d of %zu)", metIn, target.figures.size());
      if (!target.sound) std::printf(" (LOST OR REORDERED)");
      std::printf("\n");
    }
  }

 private:
  // Inputs made while the boards are still being discovered are ignored.
  // The relay may not have the program's connection yet either.
  void WaitUntilUsable() {
    for (int attempt = 0; attempt < 60; ++attempt) {
      const auto start = Clock::now();
      if (InputToEvent(attempt % 2 == 0, 500ms)) return;
      std::this_thread::sleep_until(start + 500ms);
    }
    throw std::runtime_error("no event ever reached the simulator");
  }

  // Waits until nothing has passed on either link for 200 ms (at most 10 s):
  // what the last phase caused is over.
  void Settle() {
    auto last = recorder_.Now();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(200ms);
      const auto now = recorder_.Now();
      if (now.inputs == last.inputs && now.events == last.events && now.dataMessages == last.dataMessages &&
          now.displays == last.displays) {
        return;
      }
      last = now;
    }
  }

  // `inputs` encoder lines written to the program at once: from the write to
  // the event of the last one leaving the program.
  std::optional<std::chrono::nanoseconds> InputsToEvents(const std::string& lines, std::size_t inputs,
                                                         std::chrono::milliseconds timeout) {
    const auto before = recorder_.Now();
    const auto sent = rig_.ControllerLink().InjectToProgram(lines);
    const auto last = before.events + inputs - 1;
    if (!sent || !recorder_.WaitFor([&](const auto& now) { return now.events > last; }, timeout)) {
      return std::nullopt;
    }
    return recorder_.EventAt(last) - *sent;
  }

  // One encoder step: from the input line reaching the program to its event leaving it.
  std::optional<std::chrono::nanoseconds> InputToEvent(bool clockwise, std::chrono::milliseconds timeout = 2000ms) {
    return InputsToEvents(EncoderLine(clockwise), 1, timeout);
  }

  // The same lines through the floor relay: from the write to the last one read back.
  std::optional<std::chrono::nanoseconds> ThroughRelay(const std::string& lines, std::size_t count,
                                                       std::chrono::milliseconds timeout = 2000ms) {
    const auto before = recorder_.Now();
    const auto sent = floorRelay_.Send(lines);
    const auto last = before.relayed + count - 1;
    if (!sent || !recorder_.WaitFor([&](const auto& now) { return now.relayed > last; }, timeout)) {
      return std::nullopt;
    }
    return recorder_.RelayedAt(last) - *sent;
  }

  // Samples of the program and of the relay, alternately, each `spacing`
  // after the one before it whichever it was: both meet a machine that has
  // been as long without work from the bench, and whatever else goes on.
  void Interleave(int samples, Clock::duration spacing, const std::function<void(int)>& program,
                  const std::function<void(int)>& relay) {
    auto next = Clock::now();
    for (int i = 0; i < samples; ++i) {
      next += spacing;
      std::this_thread::sleep_until(next);
      program(i);
      next = std::max(next + spacing, Clock::now());
      std::this_thread::sleep_until(next);
      relay(i);
      next = std::max(next, Clock::now() - spacing);
    }
  }

  // A data message as the simulator sends it after `variable` changed to `value` MHz.
  std::string CaptureData(const std::string& variable, const std::string& value) {
    const auto before = recorder_.Now();
    const std::string answer = rig_.Sim("set \"" + variable + "\" " + value + " MHz");
    if (answer.rfind("ok", 0) != 0) throw std::runtime_error("set " + variable + ": " + answer);
    if (!recorder_.WaitFor([&](const auto& now) { return now.dataMessages > before.dataMessages; }, 2000ms)) {
      throw std::runtime_error("no data message after setting " + variable);
    }
    Settle();  // the displays it causes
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
    Judge("idle CPU, % of a core", cpuPercent, 0.05, "%.4f");
    Judge("idle wake-ups per second", wakeups, 2.0);
  }

  // Encoder steps, one at a time, back and forth so the frequency stays put,
  // and between them a line through the relay. `updates`: meanwhile the shown
  // frequency changes every 20 ms.
  void MeasureInputToEvent(const std::string& title, bool updates, Clock::duration spacing) {
    std::atomic<bool> running{updates};
    std::thread updater;
    if (updates) {
      updater = std::thread([&] {
        auto next = Clock::now();
        for (int i = 0; running; ++i) {
          next += kUpdatesPeriod;
          std::this_thread::sleep_until(next);
          rig_.SimulatorLink().InjectToProgram(shown_[i % 2]);
        }
      });
    }
    Samples program;
    Samples relay;
    int lost = 0;
    const ProcessSample first = Probe(rig_.ProgramPid());
    Interleave(
        options_.samples, spacing,
        [&](int i) {
          if (auto latency = InputToEvent(i % 2 == 0)) {
            program.push_back(*latency);
          } else {
            ++lost;
          }
        },
        [&](int) {
          if (auto latency = ThroughRelay(EncoderLine(true), 1)) relay.push_back(*latency);
        });
    running = false;
    if (updater.joinable()) updater.join();
    const ProcessSample last = Probe(rig_.ProgramPid());
    const LatencySummary summary = Summarize(program);
    const LatencySummary floor = Summarize(relay);
    PrintLatency(title + ", " + Milliseconds(spacing) + " apart", summary);
    PrintLatency("  the relay, between them", floor);
    std::printf("  against the relay: p50 %.2fx, p99 %.2fx\n", summary.p50Us / floor.p50Us,
                summary.p99Us / floor.p99Us);
    if (lost > 0) std::printf("  %d inputs without an event within 2 s\n", lost);
    std::printf("  context switches of the program's threads per input (with the displays it causes%s):\n",
                updates ? " and the updates" : "");
    PrintThreadSwitches(first, last, options_.samples, "");
    Judge(title + ": p50 / the relay's p50", summary.p50Us / floor.p50Us, 1.2, "%.2f", lost == 0);
    Judge(title + ": p99 / the relay's p99", summary.p99Us / floor.p99Us, 1.5, "%.2f", lost == 0);
  }

  // 100 encoder steps written at once, and as many lines through the relay:
  // from the write to the last event, or the last line, coming out.
  void MeasureBursts() {
    Samples program;
    Samples relay;
    int lost = 0;
    const std::string relayed = EncoderLines(kBurstInputs, true);
    Interleave(
        std::max(1, options_.samples / 2), kIdleInputSpacing,
        [&](int i) {
          if (auto took = InputsToEvents(EncoderLines(kBurstInputs, i % 2 == 0), kBurstInputs, 2000ms)) {
            program.push_back(*took);
          } else {
            ++lost;
          }
        },
        [&](int) {
          if (auto took = ThroughRelay(relayed, kBurstInputs)) relay.push_back(*took);
        });
    const LatencySummary summary = Summarize(program);
    const LatencySummary floor = Summarize(relay);
    PrintLatency(
        "bursts of 100 inputs: the first written to the last event out, " + Milliseconds(kIdleInputSpacing) + " apart",
        summary);
    PrintLatency("  the relay, the same 100 lines, between them", floor);
    std::printf("  against the relay: p50 %.2fx, p99 %.2fx\n", summary.p50Us / floor.p50Us,
                summary.p99Us / floor.p99Us);
    if (lost > 0) std::printf("  %d bursts without all their events within 2 s\n", lost);
    Judge("bursts of 100 inputs: p50 / the relay's p50", summary.p50Us / floor.p50Us, 1.5, "%.2f", lost == 0);
    Judge("bursts of 100 inputs: p99 / the relay's p99", summary.p99Us / floor.p99Us, 1.5, "%.2f", lost == 0);
  }

  // 50 000 encoder lines written at once, their directions mixed: how fast
  // their events leave the program, whether all do, and in their order.
  void MeasureBulk() {
    Settle();
    std::mt19937 random(static_cast<unsigned>(round_));
    std::vector<bool> clockwise(kBulkLines);
    std::string lines;
    for (int i = 0; i < kBulkLines; ++i) {
      clockwise[i] = (random() & 1) != 0;
      lines += EncoderLine(clockwise[i]);
    }
    const auto before = recorder_.Now();
    const auto took = InputsToEvents(lines, kBulkLines, 60000ms);
    const auto events = recorder_.EventIds(before.events, kBulkLines);
    // The event of each direction is the one its first line caused.
    std::optional<std::uint32_t> idFor[2];
    std::size_t outOfOrder = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      auto& id = idFor[clockwise[i] ? 1 : 0];
      if (!id) id = events[i];
      if (events[i] != *id) ++outOfOrder;
    }
    if (idFor[0] && idFor[1] && *idFor[0] == *idFor[1]) outOfOrder = events.size();
    const double seconds = took ? std::chrono::duration<double>(*took).count() : 0.0;
    const double rate = seconds > 0 ? kBulkLines / seconds : 0.0;
    const auto relayTook = ThroughRelay(lines, kBulkLines, 60000ms);
    std::printf("\n%d encoder lines written at once: %zu events, %zu out of order, %.1f ms, %.0f lines/s\n", kBulkLines,
                events.size(), outOfOrder, seconds * 1000, rate);
    if (relayTook) {
      std::printf("  the relay, the same lines: %.1f ms, %.0f lines/s\n",
                  std::chrono::duration<double, std::milli>(*relayTook).count(),
                  kBulkLines / std::chrono::duration<double>(*relayTook).count());
    }
    Judge("50 000 encoder lines, none lost, in order: lines/s", rate, 80000, "%.0f",
          took.has_value() && outOfOrder == 0, true);
    Settle();
  }

  // A shown frequency changes, every 60 ms: from its message reaching the
  // program to the display command leaving it. Once with the link quiet (no
  // room owed to an earlier command), and once right after that display
  // command, so that it waits for the room around display writes: there the
  // figure is how much later than the room ends the command leaves, beside
  // how much later a bare sleep of the same length ends.
  void MeasureDataToDisplay() {
    Samples quiet;
    Samples paced;
    Samples bare;
    int lost = 0;
    int unpaced = 0;
    const ProcessSample first = Probe(rig_.ProgramPid());
    auto next = Clock::now();
    for (int i = 0; i < options_.samples; ++i) {
      next = std::max(next + 60ms, Clock::now());
      std::this_thread::sleep_until(next);
      for (int which = 0; which < 2; ++which) {
        const auto before = recorder_.Now();
        const auto sent = rig_.SimulatorLink().InjectToProgram(shown_[which]);
        if (!sent || !recorder_.WaitFor([&](const auto& now) { return now.displays > before.displays; }, 2000ms)) {
          ++lost;
          break;
        }
        const auto shown = recorder_.DisplayAt(before.displays);
        const auto previous = recorder_.CommandBeforeDisplay(before.displays);
        // The room the command owes the one before it, counted from when it came out.
        std::chrono::nanoseconds owed{0};
        if (previous) {
          const auto roomAfter = previous->display ? kRoomAroundDisplay : 0ms;
          owed = std::max<std::chrono::nanoseconds>(0ns, previous->at + roomAfter + kRoomAroundDisplay - *sent);
        }
        const auto beyond = shown - *sent - owed;
        if (which == 0) {
          if (owed > 0ns) ++unpaced;
          quiet.push_back(beyond);
          continue;
        }
        if (owed < kRoomAroundDisplay) {
          ++unpaced;
          continue;
        }
        paced.push_back(beyond);
        const auto start = Clock::now();
        std::this_thread::sleep_for(owed);
        bare.push_back(Clock::now() - start - owed);
      }
    }
    const LatencySummary quietSummary = Summarize(quiet);
    const LatencySummary pacedSummary = Summarize(paced);
    const LatencySummary bareSummary = Summarize(bare);
    const ProcessSample last = Probe(rig_.ProgramPid());
    PrintLatency("data -> display command, the link quiet (no room owed)", quietSummary);
    PrintHistogram(quiet);
    PrintLatency("data -> display command right after another, beyond the room owed (about 8 ms)", pacedSummary);
    PrintHistogram(paced);
    PrintLatency("  a bare sleep of the same length, between them: how much later it ends", bareSummary);
    if (lost > 0) std::printf("  %d data messages without a display command within 2 s\n", lost);
    if (unpaced > 0) std::printf("  %d samples whose room did not match (left out)\n", unpaced);
    std::printf("  context switches of the program's threads per pair of data messages:\n");
    PrintThreadSwitches(first, last, options_.samples, "");
    Judge("data -> display, link quiet: p99, ms", quietSummary.p99Us / 1000, 1.0, "%.2f", lost == 0);
    Judge("data -> display after the room: p99 beyond the room less a bare sleep's p99, ms",
          (pacedSummary.p99Us - bareSummary.p99Us) / 1000, 1.0, "%.2f", lost == 0);
  }

  // The simulator changes the shown frequency every 10 ms: the program's CPU
  // time, all threads, over the idle phase's length.
  void MeasureFrequentUpdates() {
    Settle();
    const auto before = recorder_.Now();
    const ProcessSample first = Probe(rig_.ProgramPid());
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(options_.idleSeconds);
    int sent = 0;
    for (auto next = start + kFrequentUpdatesPeriod; next < end; next += kFrequentUpdatesPeriod, ++sent) {
      std::this_thread::sleep_until(next);
      rig_.SimulatorLink().InjectToProgram(shown_[sent % 2]);
    }
    std::this_thread::sleep_until(end);
    const ProcessSample last = Probe(rig_.ProgramPid());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuPercent = static_cast<double>(last.runtimeNs - first.runtimeNs) / 1e9 / seconds * 100.0;
    const auto displays = recorder_.Now().displays - before.displays;
    std::printf("\na COM1 change every 10 ms for %.1f s: %d data messages, %zu display commands\n", seconds, sent,
                displays);
    std::printf("  CPU %.3f %% of a core (schedstat, all threads)\n", cpuPercent);
    std::printf("  context switches of the program's threads per data message:\n");
    PrintThreadSwitches(first, last, sent, "");
    Judge("a COM1 change every 10 ms: CPU, % of a core", cpuPercent, 1.2, "%.3f");
    Settle();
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
    Judge("RSS after inputs and data, MB", afterData.rssKb / 1024.0, 6.0);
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

  static void PrintLatency(const std::string& title, const LatencySummary& summary) {
    std::printf("%s%s (%zu samples)\n", title.rfind("  ", 0) == 0 ? "" : "\n", title.c_str(), summary.count);
    std::printf("  p50 %8.1f us\n  p99 %8.1f us\n  max %8.1f us\n", summary.p50Us, summary.p99Us, summary.maxUs);
    std::fflush(stdout);
  }

  static std::string Milliseconds(Clock::duration spacing) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(spacing).count()) + " ms";
  }

  static std::string Format(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
  }

  // Adds this round's `figure` to the target `what`.
  void Judge(const std::string& what, double figure, double limit, const char* format = "%.2f", bool sound = true,
             bool atLeast = false) {
    auto target = std::find_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.what == what; });
    if (target == targets_.end())
      target = targets_.insert(targets_.end(), Target{what, limit, atLeast, format, {}, true});
    target->figures.push_back(figure);
    target->sound = target->sound && sound;
  }

  Options options_;
  LinkRecorder recorder_;
  FloorRelay floorRelay_;  // forks: before the rig starts any thread
  BenchRig rig_;
  int round_ = 0;
  std::string shown_[2];
  std::string hidden_[2];
  std::vector<Target> targets_;
};

}  // namespace

int main(int argc, char** argv) {
  // The program's threads sleep with the least timer slack; so do the bench's,
  // whose bare sleep the program's room is set against.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  try {
    Bench bench(ParseOptions(argc, argv));
    bench.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelnora-bench: %s\n", error.what());
    return 1;
  }
  return 0;
}

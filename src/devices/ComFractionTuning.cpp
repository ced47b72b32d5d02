/*
 * Computes COM standby steps on the 8.33 kHz or 25 kHz raster and tracks what was sent.
 * TakeSpacing stores each radio's reported mode. StandbyReported records the standby and retires
 * matching pending channels. Step sets the next channel from the newest pending one or the report.
 */
#include "devices/ComFractionTuning.h"

#include <algorithm>
#include <cmath>

#include "devices/SimulatorCalls.h"

namespace {

constexpr int kBlockKHz = 25;
constexpr int kKHzPerMHz = 1000;

// In 8.33 kHz mode every 25 kHz block holds the names 0, 5, 10 and 15.
bool IsChannelName(int kHzInMHz) { return kHzInMHz % kBlockKHz <= 15 && kHzInMHz % 5 == 0; }

// Data requested on change only, with a datum id before each value.
constexpr DWORD kRequestFlags = SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED;

}  // namespace

int NextComChannelKHz(int kHz, ComSpacing spacing, int direction) {
  // The MHz part never changes, so a step wraps inside it. For example, 118975 up in 25 kHz mode
  // gives fraction 1000, which wraps to 118000.
  const int mhz = kHz / kKHzPerMHz;
  int fraction = kHz % kKHzPerMHz;
  const int step = direction > 0 ? 1 : -1;
  if (spacing == ComSpacing::k25kHz) {
    // To the next step of the grid in that direction, from on it or off it.
    const int below = fraction - fraction % kBlockKHz;
    // Going down, a value on the grid moves one block lower, and a value off it drops to the grid
    // step below. For example, 118010 gives 118000, and 118000 gives -25, which wraps to 118975.
    fraction = step > 0 ? below + kBlockKHz : (below == fraction ? fraction - kBlockKHz : below);
    fraction = (fraction + kKHzPerMHz) % kKHzPerMHz;
  } else {
    // The fraction is rounded down to a multiple of 5, then moved 1 kHz at a time until it reaches
    // a name. For example, 118017 up passes 16 to 24 and lands on 118025.
    fraction -= fraction % 5;
    do {
      fraction = (fraction + step + kKHzPerMHz) % kKHzPerMHz;
    } while (!IsChannelName(fraction));
  }
  return mhz * kKHzPerMHz + fraction;
}

SimulatorBatch ComFractionTuning::Register(ISimulatorCalls& simulator, const Ids& ids) {
  static const char* const kVariables[] = {"COM SPACING MODE:1", "COM SPACING MODE:2"};
  static const char* const kEvents[] = {"COM_STBY_RADIO_SET_HZ", "COM2_STBY_RADIO_SET_HZ"};
  SimulatorBatch batch;
  for (int i = 0; i < 2; ++i) {
    batch.Check(simulator.AddToDataDefinition(ids.definition, kVariables[i], "Enum", SIMCONNECT_DATATYPE_INT32,
                                              ids.spacingDatum[i]),
                kVariables[i]);
    batch.Check(simulator.MapClientEventToSimEvent(ids.setHzEvent[i], kEvents[i]), kEvents[i]);
  }
  // Only changed values are sent, each tagged with the datum id that TakeSpacing matches.
  batch.Check(
      simulator.RequestDataOnSimObject(ids.request, ids.definition, SIMCONNECT_PERIOD_VISUAL_FRAME, kRequestFlags),
      "the COM spacing request");
  return batch;
}

void ComFractionTuning::Withdraw(ISimulatorCalls& simulator, const Ids& ids) {
  (void)simulator.RequestDataOnSimObject(ids.request, ids.definition, SIMCONNECT_PERIOD_NEVER, kRequestFlags);
  (void)simulator.ClearDataDefinition(ids.definition);
}

std::optional<int> ComFractionTuning::TakeSpacing(DWORD datumId, std::int32_t mode) {
  for (int com = 1; com <= 2; ++com) {
    if (datumId != ids_.spacingDatum[Index(com)]) continue;
    Radio& radio = radios_[Index(com)];
    // Mode 1 is 8.33 kHz, and any other value counts as 25 kHz.
    const ComSpacing spacing = mode == 1 ? ComSpacing::k833kHz : ComSpacing::k25kHz;
    if (spacing == radio.spacing) return std::nullopt;
    // What was set in the other mode may never come back.
    radio.pendingKHz.clear();
    radio.spacing = spacing;
    return com;
  }
  return std::nullopt;
}

void ComFractionTuning::StandbyReported(int com, float kHz) {
  if (!std::isfinite(kHz) || kHz < 0.0f || kHz > 1e6f) return;  // no COM frequency
  Radio& radio = radios_[Index(com)];
  // The report is rounded to whole kHz so it compares exactly with the pending channels.
  const int reported = static_cast<int>(std::lround(kHz));
  radio.reportedKHz = reported;
  const auto sent = std::find(radio.pendingKHz.begin(), radio.pendingKHz.end(), reported);
  if (sent == radio.pendingKHz.end()) {
    // Tuned by someone else: what we set before no longer counts.
    radio.pendingKHz.clear();
  } else {
    // A match retires that channel and every older one.
    radio.pendingKHz.erase(radio.pendingKHz.begin(), sent + 1);
  }
}

std::optional<ComFractionTuning::SetHz> ComFractionTuning::Step(int com, int direction) {
  Radio& radio = radios_[Index(com)];
  if (!enabled_ || !radio.reportedKHz) return std::nullopt;
  const int from = radio.pendingKHz.empty() ? *radio.reportedKHz : radio.pendingKHz.back();
  const int to = NextComChannelKHz(from, radio.spacing, direction);
  // The deque is capped at kMaxPending by dropping the oldest, so the newest channel stays the one
  // stepped from.
  if (radio.pendingKHz.size() == kMaxPending) radio.pendingKHz.pop_front();
  radio.pendingKHz.push_back(to);
  // The event takes Hz: 118025 kHz becomes 118025000.
  return SetHz{ids_.setHzEvent[Index(com)], static_cast<DWORD>(to) * 1000u};
}

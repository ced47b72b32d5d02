// The fraction knob of a COM radio on simulators with 8.33 kHz channels.
//
// There the radios have a spacing mode ("COM SPACING MODE:n": 0 is 25 kHz, 1
// is 8.33 kHz). Whether the simulator's own fraction events follow that mode
// is not something we can rely on, so on those simulators the knob works out
// the next channel itself and sets it with the Hz set event of the radio's
// standby ("COM_STBY_RADIO_SET_HZ", "COM2_STBY_RADIO_SET_HZ"): the channel
// names in 8.33 kHz mode (118.000 118.005 118.010 118.015 118.025 ...), 25 kHz
// steps otherwise, wrapping inside the MHz as the fraction events do. On the
// FSX family nothing changes: the fraction events are sent as before.
//
// Not locked: the device that owns it guards it with its own lock.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>

#include "devices/SimulatorBatch.h"
#include "simconnect/simconnect.h"

class ISimulatorCalls;

enum class ComSpacing { k25kHz, k833kHz };

// One fraction step of a COM standby frequency (kHz) in that mode: the next
// channel name (8.33 kHz) or grid step (25 kHz) in that direction, whether
// the value is on the raster or not.
int NextComChannelKHz(int kHz, ComSpacing spacing, int direction);

class ComFractionTuning {
 public:
  // The SimConnect ids a device gives the spacing modes and the set events.
  struct Ids {
    DWORD definition;
    DWORD request;
    DWORD spacingDatum[2];  // COM1, COM2
    DWORD setHzEvent[2];
  };

  explicit ComFractionTuning(const Ids& ids) : ids_(ids) {}

  // The registrations the simulator needs; made once, when it is known to have
  // 8.33 kHz channels. Returns their results for the caller to log.
  static SimulatorBatch Register(ISimulatorCalls& simulator, const Ids& ids);
  // Withdraws them (the device going away); the results are not looked at,
  // as the device goes whatever they are.
  static void Withdraw(ISimulatorCalls& simulator, const Ids& ids);

  bool Enabled() const { return enabled_; }
  void Enable() { enabled_ = true; }

  // One tagged item of our request: the radio (1 or 2) whose spacing mode it
  // changed; nullopt for no change or another datum.
  std::optional<int> TakeSpacing(DWORD datumId, std::int32_t mode);
  // The simulator reported radio `com`'s (1 or 2) standby frequency.
  void StandbyReported(int com, float kHz);

  struct SetHz {
    DWORD eventId;
    DWORD hz;
  };
  // The set event that moves radio `com` one channel up (+1) or down (-1):
  // from the last channel set and not yet reported back, else from the
  // reported standby. nullopt while disabled or before any report (the caller
  // sends the fraction event then).
  std::optional<SetHz> Step(int com, int direction);

  ComSpacing Spacing(int com) const { return radios_[Index(com)].spacing; }

 private:
  // Channels set but not yet reported back, oldest first: a fast turn moves on
  // from the last of them rather than from a report that is already behind.
  static constexpr std::size_t kMaxPending = 16;

  struct Radio {
    ComSpacing spacing = ComSpacing::k25kHz;
    std::optional<int> reportedKHz;
    std::deque<int> pendingKHz;
  };
  static int Index(int com) { return com == 2 ? 1 : 0; }

  const Ids ids_;
  bool enabled_ = false;
  Radio radios_[2];
};

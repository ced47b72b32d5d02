/*
 * Implements the radio tuning rules as integer arithmetic on Hz. Each function splits a frequency
 * into whole MHz, kHz inside the MHz and any sub-kHz rest, then reassembles it after the step. The
 * ADF and transponder helpers work instead on packed words that hold one decimal or octal digit
 * per nibble. None of the functions keeps state, so they can be called in any order.
 */
#include "radio_tuning.h"

namespace zelsim {
namespace {

constexpr std::int64_t kHzPerMhz = 1'000'000;
constexpr std::int64_t kHzPerKhz = 1'000;

}  // namespace

// For example, 136.975 MHz tuned up in the COM band gives 137, which is above 136, so it wraps to
// 118.975 MHz with the 975000 Hz rest kept.
std::int64_t TuneWhole(std::int64_t hz, const RadioBand& band, int direction) {
  std::int64_t mhz = hz / kHzPerMhz;
  const std::int64_t rest = hz % kHzPerMhz;
  mhz += direction > 0 ? 1 : -1;
  if (mhz > band.highMhz) mhz = band.lowMhz;
  if (mhz < band.lowMhz) mhz = band.highMhz;
  return mhz * kHzPerMhz + rest;
}

std::int64_t TuneFraction(std::int64_t hz, const RadioBand& band, int direction) {
  const std::int64_t mhz = hz / kHzPerMhz;
  // Anything below a whole kHz is carried through unchanged, so 108.1505 MHz keeps its 500 Hz.
  const std::int64_t subKhz = hz % kHzPerKhz;
  std::int64_t khz = (hz % kHzPerMhz) / kHzPerKhz;
  khz += direction > 0 ? band.stepKhz : -band.stepKhz;
  // There is no carry into the MHz: NAV 108.950 MHz up by 50 gives khz 1000, which becomes 0, so
  // the result is 108.000 MHz, not 109.000 MHz.
  if (khz >= 1000) khz -= 1000;
  if (khz < 0) khz += 1000;
  return mhz * kHzPerMhz + khz * kHzPerKhz + subKhz;
}

namespace {

constexpr std::int64_t kBlockKhz = 25;

// Channel names sit at offsets 0, 5, 10 and 15 of each 25 kHz block; 20 fails the first test and 3
// fails the second.
bool IsChannelName(std::int64_t khzInMhz) { return khzInMhz % kBlockKhz <= 15 && khzInMhz % 5 == 0; }

}  // namespace

std::int64_t TuneComFraction(std::int64_t hz, ComSpacing spacing, int direction) {
  const std::int64_t mhz = hz / kHzPerMhz;
  std::int64_t khz = (hz % kHzPerMhz) / kHzPerKhz;
  const int step = direction > 0 ? 1 : -1;
  if (spacing == ComSpacing::k25kHz) {
    // below is the start of the current block: at khz 37 it is 25, so up gives 50 and down gives
    // 25; from 25, which is on a boundary, down gives 0.
    const std::int64_t below = khz - khz % kBlockKhz;
    khz = step > 0 ? below + kBlockKhz : (below == khz ? khz - kBlockKhz : below);
    // Adding 1000 before the modulo keeps a step down from 0 from going negative: -25 becomes 975.
    khz = (khz + 1000) % 1000;
  } else {
    // Steps one kHz at a time until it reaches a channel name, for example from 015 up past 016 to
    // 024 to 025, which takes at most ten steps.
    do {
      khz = (khz + step + 1000) % 1000;
    } while (!IsChannelName(khz));
  }
  return mhz * kHzPerMhz + khz * kHzPerKhz;
}

bool IsTunableCom(std::int64_t hz, ComSpacing spacing) {
  // The upper bound admits the whole top MHz up to 136.999 MHz, and any frequency that is not a
  // whole number of kHz is refused.
  if (hz < kComBand.lowMhz * kHzPerMhz || hz >= (kComBand.highMhz + 1) * kHzPerMhz || hz % kHzPerKhz != 0) {
    return false;
  }
  const std::int64_t khz = (hz % kHzPerMhz) / kHzPerKhz;
  return spacing == ComSpacing::k833kHz ? IsChannelName(khz) : khz % kBlockKhz == 0;
}

std::optional<std::int64_t> AdfHzFromBcd(std::uint32_t word) {
  std::int64_t decimal = 0;
  // Reads the nibbles from the most significant down as decimal digits: 0x03505000 gives 3505000,
  // so hz is 350500.
  for (int shift = 28; shift >= 0; shift -= 4) {
    const std::uint32_t digit = (word >> shift) & 0xFu;
    if (digit > 9) return std::nullopt;
    decimal = decimal * 10 + digit;
  }
  // Eight digits of which the last four are tenths, hundredths, ... of a kHz,
  // so the number counts tenths of a Hz.
  const std::int64_t hz = decimal / 10;
  if (hz < kAdfLowHz || hz > kAdfHighHz) return std::nullopt;
  return hz;
}

std::uint32_t AdfBcdFromHz(std::int64_t hz) {
  // The inverse: 350500 Hz becomes 3505000, which is written one digit per nibble from the lowest
  // nibble up, giving 0x03505000.
  std::int64_t decimal = hz * 10;
  std::uint32_t word = 0;
  for (int shift = 0; shift < 32; shift += 4) {
    word |= static_cast<std::uint32_t>(decimal % 10) << shift;
    decimal /= 10;
  }
  return word;
}

bool IsValidBco16(std::uint32_t word) {
  // Four octal digits fit in 16 bits, so any higher bit is refused before the digits are checked.
  if (word > 0xFFFFu) return false;
  for (int shift = 0; shift < 16; shift += 4) {
    if (((word >> shift) & 0xFu) > 7) return false;
  }
  return true;
}

}  // namespace zelsim

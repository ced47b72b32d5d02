// The tuning rules of the aircraft's radios, as pure functions on frequencies
// in Hz, and the two code words the radio events carry.
#pragma once

#include <cstdint>
#include <optional>

namespace zelsim {

// A VHF band tuned by whole MHz and by a fixed fraction step inside the MHz.
struct RadioBand {
  std::int64_t lowMhz;
  std::int64_t highMhz;
  std::int64_t stepKhz;
};

constexpr RadioBand kComBand{118, 136, 25};
constexpr RadioBand kNavBand{108, 117, 50};

// One MHz up (+1) or down (-1), wrapping from the top of the band to the
// bottom and back; the fraction stays as it is.
std::int64_t TuneWhole(std::int64_t hz, const RadioBand& band, int direction);

// One fraction step up or down, wrapping inside the MHz without carrying into it.
std::int64_t TuneFraction(std::int64_t hz, const RadioBand& band, int direction);

// COM radios of the newer simulators have two spacing modes ("COM SPACING
// MODE": 0 is 25 kHz, 1 is 8.33 kHz). In 8.33 kHz mode the radio is tuned by
// channel names: in every 25 kHz block the names end in 0, 5, 10 and 15 kHz
// (118.000 118.005 118.010 118.015 118.025 ...).
enum class ComSpacing { k25kHz, k833kHz };

// One fraction step of a COM radio in that mode, wrapping inside the MHz: to
// the next channel name or 25 kHz step in that direction, from on or off it.
std::int64_t TuneComFraction(std::int64_t hz, ComSpacing spacing, int direction);

// True for a frequency of the COM band that a radio in that mode can be set
// to: a channel name in 8.33 kHz mode, a 25 kHz step otherwise.
bool IsTunableCom(std::int64_t hz, ComSpacing spacing);

// ADF frequencies the receiver accepts, in Hz (100.0 to 1799.9 kHz).
constexpr std::int64_t kAdfLowHz = 100'000;
constexpr std::int64_t kAdfHighHz = 1'799'900;

// The data word of ADF_COMPLETE_SET: eight BCD digits, four of whole kHz, one
// of tenths, three zero (0x03505000 is 350.5 kHz). nullopt when a nibble is not
// a decimal digit or the frequency is outside the ADF range.
std::optional<std::int64_t> AdfHzFromBcd(std::uint32_t word);
// The inverse, for tests and the control channel.
std::uint32_t AdfBcdFromHz(std::int64_t hz);

// A transponder code word in BCO16 form: four octal digits, one per nibble
// (0x1200 is squawk 1200). False when a nibble is above 7 or the word is wider.
bool IsValidBco16(std::uint32_t word);

}  // namespace zelsim

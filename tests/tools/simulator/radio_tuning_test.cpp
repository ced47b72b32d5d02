// The radios' tuning rules and the code words of the radio events.
#include <gtest/gtest.h>

#include "radio_tuning.h"

namespace zelsim {
namespace {

// One row of the tuning table: the band, whether the whole megahertz or the fraction is stepped, a
// direction of +1 or -1, and the frequency before and after, in hertz.
struct TuneCase {
  const char* name;
  RadioBand band;
  bool whole;
  int direction;
  std::int64_t fromHz;
  std::int64_t toHz;
};

// The rows pin how each part wraps on its own. COM fractions move by 25 kHz and NAV fractions by
// 50 kHz. So 118.975 MHz plus one COM fraction step gives 118.000 with no carry, and 136.975 plus
// one whole step gives 118.975 with the fraction kept.
TEST(RadioTuning, WholeAndFractionStepsWrapWithinTheirPart) {
  const TuneCase cases[] = {
      {"COM whole up", kComBand, true, +1, 118'025'000, 119'025'000},
      {"COM whole down", kComBand, true, -1, 119'025'000, 118'025'000},
      {"COM whole up wraps 136 to 118", kComBand, true, +1, 136'975'000, 118'975'000},
      {"COM whole down wraps 118 to 136", kComBand, true, -1, 118'000'000, 136'000'000},
      {"COM fraction up", kComBand, false, +1, 118'000'000, 118'025'000},
      {"COM fraction down", kComBand, false, -1, 118'050'000, 118'025'000},
      {"COM fraction up wraps without carry", kComBand, false, +1, 118'975'000, 118'000'000},
      {"COM fraction down wraps without borrow", kComBand, false, -1, 136'000'000, 136'975'000},
      {"NAV whole up", kNavBand, true, +1, 110'500'000, 111'500'000},
      {"NAV whole up wraps 117 to 108", kNavBand, true, +1, 117'950'000, 108'950'000},
      {"NAV whole down wraps 108 to 117", kNavBand, true, -1, 108'100'000, 117'100'000},
      {"NAV fraction up", kNavBand, false, +1, 110'500'000, 110'550'000},
      {"NAV fraction up wraps without carry", kNavBand, false, +1, 113'950'000, 113'000'000},
      {"NAV fraction down wraps without borrow", kNavBand, false, -1, 108'000'000, 108'950'000},
  };
  for (const TuneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole flag picks which tuning call runs; both take the same frequency, band and
    // direction.
    const std::int64_t result =
        c.whole ? TuneWhole(c.fromHz, c.band, c.direction) : TuneFraction(c.fromHz, c.band, c.direction);
    EXPECT_EQ(result, c.toHz);
  }
}

// The word is read as BCD nibbles: 0x03505000 spells 0350 whole kilohertz and a tenths digit 5, so
// 350.5 kHz or 350'500 Hz. Words below 100.0 or above 1799.9 kHz, with a nibble above 9, or all
// zero give nullopt.
TEST(RadioTuning, AdfBcdWordCarriesWholeKilohertzAndTenths) {
  const struct {
    std::uint32_t word;
    std::optional<std::int64_t> hz;
  } cases[] = {
      {0x03505000, 350'500},      {0x01000000, 100'000},       // lowest ADF frequency
      {0x17999000, 1'799'900},                                 // highest
      {0x03500000, 350'000},      {0x00999000, std::nullopt},  // 99.9 kHz, below the band
      {0x18000000, std::nullopt},                              // 1800.0 kHz, above it
      {0x035A5000, std::nullopt},                              // a nibble that is no decimal digit
      {0x00000000, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    EXPECT_EQ(AdfHzFromBcd(c.word), c.hz);
    // Only words that decode are encoded back, and the result must be the very same word.
    if (c.hz) {
      EXPECT_EQ(AdfBcdFromHz(*c.hz), c.word);
    }
  }
}

// Each hex nibble holds one octal digit, so 0x1200 is code 1200. A nibble of 8 or more, or any bit
// above the fourth nibble, makes the word invalid.
TEST(RadioTuning, TransponderWordHoldsFourOctalDigits) {
  const struct {
    std::uint32_t word;
    bool valid;
  } cases[] = {
      {0x1200, true},   {0x7777, true}, {0x0000, true}, {0x0012, true}, {0x1280, false},  // digit 8
      {0x9000, false},                                                                    // digit 9
      {0x1A00, false},                                                                    // not a digit at all
      {0x10000, false},                                                                   // a fifth digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    EXPECT_EQ(IsValidBco16(c.word), c.valid);
  }
}

}  // namespace
}  // namespace zelsim

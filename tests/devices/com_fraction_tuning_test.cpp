// The fraction knob's own channel arithmetic on simulators with 8.33 kHz
// channels, and how a fast turn moves on from what it set before.
#include "devices/ComFractionTuning.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NextComChannel, StepsThroughTheNamesOfTheSpacingMode) {
  const struct {
    int fromKHz;
    ComSpacing spacing;
    int direction;
    int toKHz;
  } cases[] = {
      {118000, ComSpacing::k833kHz, 1, 118005},  {118005, ComSpacing::k833kHz, 1, 118010},
      {118010, ComSpacing::k833kHz, 1, 118015},  {118015, ComSpacing::k833kHz, 1, 118025},  // no .020
      {118040, ComSpacing::k833kHz, 1, 118050},  {118090, ComSpacing::k833kHz, 1, 118100},
      {118025, ComSpacing::k833kHz, -1, 118015}, {118000, ComSpacing::k833kHz, -1, 118990},  // wraps in the MHz
      {136990, ComSpacing::k833kHz, 1, 136000},  {118020, ComSpacing::k833kHz, 1, 118025},   // off the names
      {118000, ComSpacing::k25kHz, 1, 118025},   {118975, ComSpacing::k25kHz, 1, 118000},
      {118000, ComSpacing::k25kHz, -1, 118975},  {118005, ComSpacing::k25kHz, 1, 118025},  // off the grid
      {118030, ComSpacing::k25kHz, -1, 118025},  {118015, ComSpacing::k25kHz, -1, 118000},
      {118990, ComSpacing::k25kHz, 1, 118000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromKHz << " " << (c.spacing == ComSpacing::k833kHz ? "8.33" : "25") << " "
                                    << c.direction);
    EXPECT_EQ(NextComChannelKHz(c.fromKHz, c.spacing, c.direction), c.toKHz);
  }
}

class ComFractionTuningTest : public testing::Test {
 protected:
  static constexpr ComFractionTuning::Ids kIds{900, 900, {901, 902}, {903, 904}};
  ComFractionTuning tuning{kIds};

  DWORD StepHz(int com, int direction) {
    const auto set = tuning.Step(com, direction);
    EXPECT_TRUE(set.has_value());
    if (!set) return 0;
    EXPECT_EQ(set->eventId, kIds.setHzEvent[com - 1]);
    return set->hz;
  }
};

TEST_F(ComFractionTuningTest, LeavesTheKnobToTheFractionEventsUntilItKnowsTheRadio) {
  tuning.StandbyReported(1, 118000.0f);
  EXPECT_FALSE(tuning.Step(1, 1)) << "not enabled: the simulator has no 8.33 kHz channels";
  tuning.Enable();
  EXPECT_FALSE(tuning.Step(2, 1)) << "COM2 has not been reported";
  EXPECT_EQ(StepHz(1, 1), 118025000u) << "25 kHz until the simulator says otherwise";
}

TEST_F(ComFractionTuningTest, AFastTurnMovesOnFromWhatItSetNotFromALateReport) {
  tuning.Enable();
  tuning.TakeSpacing(901, 1);
  tuning.StandbyReported(1, 118005.0f);
  EXPECT_EQ(StepHz(1, 1), 118010000u);
  EXPECT_EQ(StepHz(1, 1), 118015000u);
  tuning.StandbyReported(1, 118010.0f);  // the first set comes back while the second is on its way
  EXPECT_EQ(StepHz(1, 1), 118025000u);
  tuning.StandbyReported(1, 118025.0f);  // reports may skip one
  EXPECT_EQ(StepHz(1, -1), 118015000u);

  // Tuned elsewhere (in the cockpit of the simulator): that value counts.
  tuning.StandbyReported(1, 121500.0f);
  EXPECT_EQ(StepHz(1, 1), 121505000u);
  // A spacing change drops what was set in the other mode.
  EXPECT_EQ(tuning.TakeSpacing(901, 0), 1);
  EXPECT_EQ(tuning.TakeSpacing(901, 0), std::nullopt) << "no change";
  tuning.StandbyReported(1, 121500.0f);
  EXPECT_EQ(StepHz(1, 1), 121525000u);
  // The other radio and other datums are untouched.
  EXPECT_EQ(tuning.TakeSpacing(777, 1), std::nullopt);
  EXPECT_EQ(tuning.Spacing(1), ComSpacing::k25kHz);
  EXPECT_EQ(tuning.Spacing(2), ComSpacing::k25kHz);
}

TEST_F(ComFractionTuningTest, ReportsThatAreNoFrequencyAreIgnored) {
  tuning.Enable();
  tuning.StandbyReported(2, 118000.0f);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f, 3e9f}) {
    tuning.StandbyReported(2, bad);
  }
  EXPECT_EQ(StepHz(2, 1), 118025000u);
}

}  // namespace

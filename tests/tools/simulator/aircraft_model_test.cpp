// The user aircraft: its variables, their units and the key events.
#include <gtest/gtest.h>

#include <cmath>

#include "aircraft_model.h"

namespace zelsim {
namespace {

// Looks a variable up by name and a unit by name, then converts the stored base-unit value. A
// missing variable or unit gives NaN, which fails every equality or nearness check, so a bad name
// shows up as a failed expectation rather than a crash.
double Read(const AircraftModel& model, const char* variable, const char* unitName) {
  const auto id = model.Find(variable);
  const auto unit = FindUnit(unitName);
  if (!id || !unit) return std::nan("");
  return ToUnit(model.Get(*id).value, *unit);
}

TEST(AircraftModel, StartsWithPlausibleRadios) {
  const AircraftModel model;
  // Values are stored in a base unit and converted on read: MHz here for COM and NAV, Khz for ADF.
  EXPECT_DOUBLE_EQ(Read(model, "COM ACTIVE FREQUENCY:1", "MHz"), 118.000);
  EXPECT_DOUBLE_EQ(Read(model, "COM STANDBY FREQUENCY:1", "MHz"), 118.025);
  EXPECT_DOUBLE_EQ(Read(model, "NAV ACTIVE FREQUENCY:1", "MHz"), 110.50);
  EXPECT_DOUBLE_EQ(Read(model, "NAV STANDBY FREQUENCY:1", "MHz"), 113.90);
  EXPECT_DOUBLE_EQ(Read(model, "ADF ACTIVE FREQUENCY:1", "Khz"), 350.0);
  EXPECT_DOUBLE_EQ(Read(model, "TRANSPONDER CODE:1", "BCO16"), 0x1200);
  EXPECT_DOUBLE_EQ(Read(model, "AVIONICS MASTER SWITCH", "BOOL"), 1);
  EXPECT_DOUBLE_EQ(Read(model, "LIGHT PANEL", "BOOL"), 1);
  EXPECT_DOUBLE_EQ(Read(model, "TRANSPONDER AVAILABLE", "BOOL"), 1);
}

TEST(AircraftModel, FindsVariablesByNameAndIndex) {
  const AircraftModel model;
  const struct {
    const char* name;
    const char* canonical;  // nullptr: not found
  } cases[] = {
      {"COM ACTIVE FREQUENCY:1", "COM ACTIVE FREQUENCY:1"},
      {"com active frequency:2", "COM ACTIVE FREQUENCY:2"},
      {"  NAV STANDBY FREQUENCY : 2 ", "NAV STANDBY FREQUENCY:2"},
      {"COM ACTIVE FREQUENCY", "COM ACTIVE FREQUENCY:1"},  // no index: the first
      {"LIGHT PANEL", "LIGHT PANEL"},
      {"LIGHT PANEL:1", "LIGHT PANEL"},  // plain variables ignore an index
      {"COM ACTIVE FREQUENCY:3", nullptr},
      {"COM ACTIVE FREQUENCY:0", nullptr},
      {"COM ACTIVE FREQUENCY:x", nullptr},
      {"TRANSPONDER CODE:2", nullptr},
      {"AIRSPEED INDICATED", nullptr},
      {"", nullptr},
  };
  // Names match case-blind, with spaces around the name and the index trimmed. A missing index
  // means 1, and a plain variable ignores any index. An index of 0, one past the count, or one
  // that is not a number finds nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = model.Find(c.name);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(id.has_value());
    } else {
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(model.Get(*id).name, c.canonical);
    }
  }
}

TEST(AircraftModel, UnitsConvertFromTheBaseUnit) {
  const struct {
    const char* unit;
    Quantity quantity;
    double hzValue;  // 118.025 MHz in the unit
  } cases[] = {
      {"Hz", Quantity::Frequency, 118'025'000}, {"Khz", Quantity::Frequency, 118'025},
      {"KHZ", Quantity::Frequency, 118'025},    {"kilohertz", Quantity::Frequency, 118'025},
      {"MHz", Quantity::Frequency, 118.025},    {"Megahertz", Quantity::Frequency, 118.025},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    const auto unit = FindUnit(c.unit);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(unit->quantity, c.quantity);
    // Both directions must agree, so FromUnit undoes ToUnit for every spelling, whatever its case.
    EXPECT_DOUBLE_EQ(ToUnit(118'025'000, *unit), c.hzValue);
    EXPECT_DOUBLE_EQ(FromUnit(c.hzValue, *unit), 118'025'000);
  }
  EXPECT_EQ(FindUnit("BCO16")->quantity, Quantity::Bco16);
  EXPECT_EQ(FindUnit("Bool")->quantity, Quantity::Bool);
  // An unknown unit name or an empty one is not found.
  EXPECT_FALSE(FindUnit("knots").has_value());
  EXPECT_FALSE(FindUnit("").has_value());
}

struct EventCase {
  const char* event;
  std::uint32_t data;
  const char* variable;
  const char* unit;
  double expected;
  // Applied unless a case says otherwise.
  AircraftModel::EventResult result = AircraftModel::EventResult::Applied;
};

TEST(AircraftModel, EventsChangeTheRightVariable) {
  using R = AircraftModel::EventResult;
  // Each case starts from a fresh model, so every expected value lies one event from the start
  // values: COM1 standby 118.025, COM2 standby 121.500, NAV1 standby 113.90, NAV2 standby 116.80.
  // WHOLE_DEC from 118.025 goes below the band and wraps to 136.025. ADF data 0x03505000 gives
  // 350.5 kHz.
  const EventCase cases[] = {
      {"COM_RADIO_WHOLE_INC", 0, "COM STANDBY FREQUENCY:1", "MHz", 119.025},
      {"COM_RADIO_WHOLE_DEC", 0, "COM STANDBY FREQUENCY:1", "MHz", 136.025},
      {"COM_RADIO_FRACT_INC", 0, "COM STANDBY FREQUENCY:1", "MHz", 118.050},
      {"COM_RADIO_FRACT_DEC", 0, "COM STANDBY FREQUENCY:1", "MHz", 118.000},
      {"COM2_RADIO_WHOLE_INC", 0, "COM STANDBY FREQUENCY:2", "MHz", 122.500},
      {"COM2_RADIO_WHOLE_DEC", 0, "COM STANDBY FREQUENCY:2", "MHz", 120.500},
      {"COM2_RADIO_FRACT_INC", 0, "COM STANDBY FREQUENCY:2", "MHz", 121.525},
      {"COM2_RADIO_FRACT_DEC", 0, "COM STANDBY FREQUENCY:2", "MHz", 121.475},
      {"COM_STBY_RADIO_SWAP", 0, "COM ACTIVE FREQUENCY:1", "MHz", 118.025},
      {"COM_STBY_RADIO_SWAP", 0, "COM STANDBY FREQUENCY:1", "MHz", 118.000},
      {"COM2_RADIO_SWAP", 0, "COM ACTIVE FREQUENCY:2", "MHz", 121.500},
      {"NAV1_RADIO_WHOLE_INC", 0, "NAV STANDBY FREQUENCY:1", "MHz", 114.90},
      {"NAV1_RADIO_WHOLE_DEC", 0, "NAV STANDBY FREQUENCY:1", "MHz", 112.90},
      {"NAV1_RADIO_FRACT_INC", 0, "NAV STANDBY FREQUENCY:1", "MHz", 113.95},
      {"NAV1_RADIO_FRACT_DEC", 0, "NAV STANDBY FREQUENCY:1", "MHz", 113.85},
      {"NAV2_RADIO_WHOLE_INC", 0, "NAV STANDBY FREQUENCY:2", "MHz", 117.80},
      {"NAV2_RADIO_FRACT_INC", 0, "NAV STANDBY FREQUENCY:2", "MHz", 116.85},
      {"NAV1_RADIO_SWAP", 0, "NAV ACTIVE FREQUENCY:1", "MHz", 113.90},
      {"NAV2_RADIO_SWAP", 0, "NAV STANDBY FREQUENCY:2", "MHz", 109.10},
      {"ADF_COMPLETE_SET", 0x03505000, "ADF ACTIVE FREQUENCY:1", "Khz", 350.5},
      {"ADF2_COMPLETE_SET", 0x17999000, "ADF ACTIVE FREQUENCY:2", "Khz", 1799.9},
      {"ADF_COMPLETE_SET", 0x0350A000, "ADF ACTIVE FREQUENCY:1", "Khz", 350.0, R::Ignored},
      {"RADIO_ADF_IDENT_ENABLE", 0, "ADF SOUND:1", "BOOL", 1},
      {"RADIO_ADF_IDENT_DISABLE", 0, "ADF SOUND:1", "BOOL", 0},
      {"XPNDR_SET", 0x7700, "TRANSPONDER CODE:1", "BCO16", 0x7700},
      {"XPNDR_SET", 0x0012, "TRANSPONDER CODE:1", "BCO16", 0x0012},
      {"XPNDR_SET", 0x7800, "TRANSPONDER CODE:1", "BCO16", 0x1200, R::Ignored},
      {"xpndr_set", 0x4321, "TRANSPONDER CODE:1", "BCO16", 0x4321},  // names are case-blind
      {"TOGGLE_AVIONICS_MASTER", 0, "AVIONICS MASTER SWITCH", "BOOL", 0},
      {"PANEL_LIGHTS_TOGGLE", 0, "LIGHT PANEL", "BOOL", 0},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event << " " << std::hex << c.data << " -> " << c.variable);
    AircraftModel model;
    EXPECT_EQ(model.Apply(c.event, c.data), c.result);
    // An Ignored event leaves the variable at its start value, which is then what the expected
    // value holds, for example 350.0 kHz for ADF1 or 0x1200 for the code.
    EXPECT_NEAR(Read(model, c.variable, c.unit), c.expected, 1e-9);
  }
}

TEST(AircraftModel, UnknownEventsAreReportedAndChangeNothing) {
  AircraftModel model;
  // An untouched model to compare against; two default models start with equal values in the same
  // order.
  const AircraftModel before;
  EXPECT_FALSE(model.IsKnownEvent("COM_RADIO_WHOLE_SIDEWAYS"));
  EXPECT_EQ(model.Apply("COM_RADIO_WHOLE_SIDEWAYS", 1), AircraftModel::EventResult::Unknown);
  for (std::size_t i = 0; i < model.All().size(); ++i) EXPECT_EQ(model.All()[i].value, before.All()[i].value);
}

// The newer simulators' aircraft: COM spacing modes, the Hz set events and
// the transponder state; the FSX family's has none of them.
TEST(AircraftModel, NewerAircraftTuneByChannelNamesInTheirSpacingMode) {
  // The model built by default is the older aircraft.
  const AircraftModel older;
  for (const char* name : {"COM SPACING MODE:1", "TRANSPONDER STATE:1", "TRANSPONDER IDENT"}) {
    EXPECT_FALSE(older.Find(name).has_value()) << name;
  }
  for (const char* event : {"COM_STBY_RADIO_SET_HZ", "COM2_RADIO_SET_HZ", "XPNDR_IDENT_ON"}) {
    EXPECT_FALSE(older.IsKnownEvent(event)) << event;
  }

  using R = AircraftModel::EventResult;
  // In mode 1, FRACT_INC steps 118.000 to 118.005 and 118.015 to 118.025, and FRACT_DEC from
  // 118.000 wraps within the MHz to 118.990. In mode 0, a frequency off the 25 kHz grid moves to
  // the next grid step in the stepping direction: 118.005 up to 118.025, and 118.030 down to
  // 118.025. SET_HZ takes only values from 118.000 to 136.975 MHz that are channel names in the
  // current mode; anything else is Ignored and leaves 118.000.
  const struct {
    int spacing;  // of COM1
    double standbyMHz;
    const char* event;
    std::uint32_t data;
    R result;
    double expectedMHz;
  } cases[] = {
      {1, 118.000, "COM_RADIO_FRACT_INC", 0, R::Applied, 118.005},
      {1, 118.015, "COM_RADIO_FRACT_INC", 0, R::Applied, 118.025},
      {1, 118.000, "COM_RADIO_FRACT_DEC", 0, R::Applied, 118.990},
      {0, 118.005, "COM_RADIO_FRACT_INC", 0, R::Applied, 118.025},
      {0, 118.030, "COM_RADIO_FRACT_DEC", 0, R::Applied, 118.025},
      {0, 118.000, "COM_RADIO_FRACT_INC", 0, R::Applied, 118.025},
      {1, 118.000, "COM_STBY_RADIO_SET_HZ", 118'005'000, R::Applied, 118.005},
      {1, 118.000, "COM_STBY_RADIO_SET_HZ", 118'020'000, R::Ignored, 118.000},  // never a channel name
      {0, 118.000, "COM_STBY_RADIO_SET_HZ", 118'005'000, R::Ignored, 118.000},  // not in 25 kHz mode
      {0, 118.000, "COM_STBY_RADIO_SET_HZ", 136'975'000, R::Applied, 136.975},
      {1, 118.000, "COM_STBY_RADIO_SET_HZ", 137'000'000, R::Ignored, 118.000},
      {1, 118.000, "COM_STBY_RADIO_SET_HZ", 117'995'000, R::Ignored, 118.000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event << " " << c.data << " from " << c.standbyMHz << " spacing "
                                    << c.spacing);
    // Built with true, the model has the newer variables and events.
    AircraftModel model(true);
    // The spacing mode is set before the frequency, which is given in Hz, the base unit.
    model.Set(*model.Find("COM SPACING MODE:1"), c.spacing);
    model.Set(*model.Find("COM STANDBY FREQUENCY:1"), c.standbyMHz * 1e6);
    EXPECT_EQ(model.Apply(c.event, c.data), c.result);
    EXPECT_NEAR(Read(model, "COM STANDBY FREQUENCY:1", "MHz"), c.expectedMHz, 1e-9);
    // COM1 events leave COM2 untouched.
    EXPECT_DOUBLE_EQ(Read(model, "COM STANDBY FREQUENCY:2", "MHz"), 121.5);
  }

  AircraftModel model(true);
  // The transponder state starts at 1.
  EXPECT_DOUBLE_EQ(Read(model, "TRANSPONDER STATE:1", "Enum"), 1);
  EXPECT_EQ(model.Apply("XPNDR_IDENT_ON", 0), R::Applied);
  EXPECT_DOUBLE_EQ(Read(model, "TRANSPONDER IDENT:1", "BOOL"), 1);
  // A value with a fraction checks how an enum variable stores it.
  model.Set(*model.Find("TRANSPONDER STATE:1"), 4.7);
  EXPECT_DOUBLE_EQ(Read(model, "TRANSPONDER STATE:1", "Number"), 4) << "an enum is a whole number";
}

}  // namespace
}  // namespace zelsim

// Data requests: which frames send what, and the CHANGED bookkeeping.
#include <gtest/gtest.h>

#include <cstring>

#include "data_requests.h"

namespace zelsim {
namespace {

namespace wire = simconnect::wire;

// One tagged FLOAT32 item: a 4-byte datum id and a 4-byte value.
struct TaggedFloat {
  std::uint32_t datumId;
  float value;
  bool operator==(const TaggedFloat&) const = default;
};

// Reads defineCount items of 8 bytes each, so it requires the data to hold at least 8*defineCount
// bytes. That holds for tagged FLOAT32 definitions.
std::vector<TaggedFloat> TaggedFloats(const wire::SimObjectDataMessage& m) {
  std::vector<TaggedFloat> items;
  for (std::size_t i = 0; i < m.defineCount; ++i) {
    TaggedFloat item{};
    std::memcpy(&item.datumId, m.data.data() + 8 * i, 4);
    std::memcpy(&item.value, m.data.data() + 8 * i + 4, 4);
    items.push_back(item);
  }
  return items;
}

class DataRequestsTest : public ::testing::Test {
 protected:
  // Definition 1: COM1 active and standby in kHz as FLOAT32, datum ids 11 and 12.
  void SetUp() override {
    // FindUnit's result is dereferenced directly, so the test assumes "Khz" is known.
    const Unit khz = *FindUnit("Khz");
    definitions_.Add(1, Datum{Var("COM ACTIVE FREQUENCY:1"), khz, datum_type::kFloat32, 0.0f, 11});
    definitions_.Add(1, Datum{Var("COM STANDBY FREQUENCY:1"), khz, datum_type::kFloat32, 0.0f, 12});
  }

  // Dereferences Find's result, so the name must exist in the model.
  VariableId Var(const char* name) { return *model_.Find(name); }

  // Always request id 7 on definition 1. Placing the same id again replaces the earlier request,
  // as PeriodNeverEndsARequestAndReplacingStartsAfresh relies on.
  void Request(std::uint32_t period, std::uint32_t flags, std::uint32_t origin = 0, std::uint32_t interval = 0,
               std::uint32_t limit = 0) {
    requests_.Place(DataRequest{7, 1, 0, period, flags, origin, interval, limit});
  }

  // Runs one frame. secondEnds marks a frame that closes a second, which is what kSecond waits
  // for.
  std::vector<wire::SimObjectDataMessage> Frame(bool secondEnds = false) {
    return requests_.OnFrame(definitions_, model_, secondEnds);
  }

  // model_, definitions_ and requests_ persist across Frame calls, and requests_ remembers what
  // each request last sent.
  AircraftModel model_;
  DataDefinitions definitions_;
  DataRequests requests_;
};

// FRACT_INC adds 25 kHz to the standby only (118025 to 118050), so only datum 12 is sent. The swap
// changes both values.
TEST_F(DataRequestsTest, ChangedTaggedSendsAllFirstThenOnlyWhatChanged) {
  Request(period::kVisualFrame, request_flag::kChanged | request_flag::kTagged);
  auto first = Frame();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].requestId, 7u);
  EXPECT_EQ(first[0].defineId, 1u);
  EXPECT_EQ(first[0].flags, 3u);
  EXPECT_EQ(first[0].objectId, kUserAircraftObjectId);
  EXPECT_EQ(TaggedFloats(first[0]), (std::vector<TaggedFloat>{{11, 118000.0f}, {12, 118025.0f}}));

  EXPECT_TRUE(Frame().empty());  // nothing changed
  EXPECT_TRUE(Frame().empty());

  model_.Apply("COM_RADIO_FRACT_INC", 0);
  auto changed = Frame();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(TaggedFloats(changed[0]), (std::vector<TaggedFloat>{{12, 118050.0f}}));
  EXPECT_TRUE(Frame().empty());

  model_.Apply("COM_STBY_RADIO_SWAP", 0);
  auto swapped = Frame();
  ASSERT_EQ(swapped.size(), 1u);
  EXPECT_EQ(TaggedFloats(swapped[0]), (std::vector<TaggedFloat>{{11, 118050.0f}, {12, 118000.0f}}));
}

// Without TAGGED, any single change resends both values: WHOLE_INC moves only the standby (118025
// to 119025), yet the active 118000 comes too.
TEST_F(DataRequestsTest, ChangedUntaggedSendsTheWholeDefinitionOnAnyChange) {
  Request(period::kVisualFrame, request_flag::kChanged);
  auto first = Frame();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].data.size(), 8u);  // two FLOAT32 values, no tags
  EXPECT_TRUE(Frame().empty());
  model_.Apply("COM_RADIO_WHOLE_INC", 0);
  auto changed = Frame();
  ASSERT_EQ(changed.size(), 1u);
  ASSERT_EQ(changed[0].defineCount, 2u);
  float values[2];
  std::memcpy(values, changed[0].data.data(), 8);
  EXPECT_EQ(values[0], 118000.0f);
  EXPECT_EQ(values[1], 119025.0f);
}

// once sends only on the first frame. second sends on frames that end a second. origin 2 skips the
// first two frames. interval 2 sends, then skips two frames. limit 2 stops after two sends. never
// sends nothing.
TEST_F(DataRequestsTest, PeriodsDecideTheFramesThatSend) {
  const struct {
    const char* name;
    std::uint32_t period;
    std::uint32_t origin, interval, limit;
    // Per frame: whether it ends a second, and whether a message is expected.
    std::vector<std::pair<bool, bool>> frames;
  } cases[] = {
      {"once", period::kOnce, 0, 0, 0, {{false, true}, {false, false}, {true, false}}},
      {"visual frame", period::kVisualFrame, 0, 0, 0, {{false, true}, {false, true}, {true, true}}},
      {"sim frame", period::kSimFrame, 0, 0, 0, {{false, true}, {false, true}}},
      {"second", period::kSecond, 0, 0, 0, {{false, false}, {true, true}, {false, false}, {true, true}}},
      {"origin skips", period::kVisualFrame, 2, 0, 0, {{false, false}, {false, false}, {false, true}, {false, true}}},
      {"interval",
       period::kVisualFrame,
       0,
       2,
       0,
       {{false, true}, {false, false}, {false, false}, {false, true}, {false, false}}},
      {"limit", period::kVisualFrame, 0, 0, 2, {{false, true}, {false, true}, {false, false}}},
      {"never", period::kNever, 0, 0, 0, {{false, false}, {true, false}}},
  };
  // Each case gets its own DataRequests so counters do not carry over. Flags are 0, so there is no
  // CHANGED filtering and every eligible frame sends.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataRequests requests;
    requests.Place(DataRequest{1, 1, 0, c.period, 0, c.origin, c.interval, c.limit});
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(requests.OnFrame(definitions_, model_, c.frames[i].first).size(), c.frames[i].second ? 1u : 0u);
    }
  }
}

// PERIOD_NEVER on the same id removes the request: even after a change nothing is sent, and the
// count drops to 0.
TEST_F(DataRequestsTest, PeriodNeverEndsARequestAndReplacingStartsAfresh) {
  Request(period::kVisualFrame, request_flag::kChanged | request_flag::kTagged);
  EXPECT_EQ(Frame().size(), 1u);
  Request(period::kNever, request_flag::kChanged | request_flag::kTagged);
  model_.Apply("COM_RADIO_FRACT_INC", 0);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(requests_.Count(), 0u);

  Request(period::kVisualFrame, request_flag::kChanged | request_flag::kTagged);
  auto again = Frame();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].defineCount, 2u);  // a new request's first send holds everything
}

// Clear reports true only when there was something to clear. A request whose definition is gone
// sends nothing.
TEST_F(DataRequestsTest, ARequestWithoutItsDefinitionSendsNothing) {
  Request(period::kVisualFrame, 0);
  ASSERT_TRUE(definitions_.Clear(1));
  EXPECT_FALSE(definitions_.Clear(1));
  EXPECT_TRUE(Frame().empty());
}

// The tagged payload is tag+INT32, tag+FLOAT64 and tag+INT64: 4+4, 4+8, 4+8 = 32 bytes, with the
// values at offsets 4, 12 and 24. 118.025 MHz truncates to 118 as INT32.
TEST_F(DataRequestsTest, ValuesTakeTheDatumsTypeAndEpsilon) {
  DataDefinitions definitions;
  const Unit mhz = *FindUnit("MHz");
  const Unit bco = *FindUnit("BCO16");
  definitions.Add(2, Datum{Var("COM STANDBY FREQUENCY:1"), mhz, datum_type::kInt32, 0.0f, 1});
  definitions.Add(2, Datum{Var("COM STANDBY FREQUENCY:1"), mhz, datum_type::kFloat64, 0.5f, 2});
  definitions.Add(2, Datum{Var("TRANSPONDER CODE:1"), bco, datum_type::kInt64, 0.0f, 3});
  DataRequests requests;
  requests.Place(DataRequest{1, 2, 0, period::kVisualFrame, request_flag::kChanged | request_flag::kTagged, 0, 0, 0});
  auto first = requests.OnFrame(definitions, model_, false);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].data.size(), 4u + 4u + 4u + 8u + 4u + 8u);
  std::int32_t asInt = 0;
  double asDouble = 0;
  std::int64_t asInt64 = 0;
  std::memcpy(&asInt, first[0].data.data() + 4, 4);
  std::memcpy(&asDouble, first[0].data.data() + 12, 8);
  std::memcpy(&asInt64, first[0].data.data() + 24, 8);
  EXPECT_EQ(asInt, 118);  // truncated
  EXPECT_DOUBLE_EQ(asDouble, 118.025);
  EXPECT_EQ(asInt64, 0x1200);

  // 25 kHz: below the FLOAT64 datum's epsilon and invisible to the INT32 one.
  model_.Apply("COM_RADIO_FRACT_INC", 0);
  EXPECT_TRUE(requests.OnFrame(definitions, model_, false).empty());
  // A whole MHz more crosses both.
  model_.Apply("COM_RADIO_WHOLE_INC", 0);
  auto changed = requests.OnFrame(definitions, model_, false);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].defineCount, 2u);
}

}  // namespace
}  // namespace zelsim

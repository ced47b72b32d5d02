// One client's data definitions and data requests on the user aircraft, and
// the CHANGED bookkeeping that decides what each visual frame sends.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "aircraft_model.h"
#include "sim_units.h"
#include "simconnect/wire_codec.h"

namespace zelsim {

namespace datum_type {
constexpr std::uint32_t kInt32 = 1;
constexpr std::uint32_t kInt64 = 2;
constexpr std::uint32_t kFloat32 = 3;
constexpr std::uint32_t kFloat64 = 4;
}  // namespace datum_type

// The aircraft's variables are all numbers: the four numeric types.
bool IsSupportedDatumType(std::uint32_t type);

struct Datum {
  VariableId variable = 0;
  Unit unit;
  std::uint32_t type = datum_type::kFloat64;
  float epsilon = 0.0f;
  std::uint32_t datumId = 0xFFFFFFFFu;
};

class DataDefinitions {
 public:
  void Add(std::uint32_t defineId, const Datum& datum) { definitions_[defineId].push_back(datum); }
  // False when the definition does not exist.
  bool Clear(std::uint32_t defineId) { return definitions_.erase(defineId) > 0; }
  const std::vector<Datum>* Find(std::uint32_t defineId) const;
  std::size_t Count() const { return definitions_.size(); }

 private:
  std::map<std::uint32_t, std::vector<Datum>> definitions_;
};

// One value a client sets: the variable and the value in its base unit.
struct SetValue {
  VariableId variable = 0;
  double baseValue = 0.0;
};

// The values of an untagged SetDataOnSimObject block: one per datum, in the
// definition's order, each in its datum's type and unit. nullopt when the
// block's length is not exactly what the datums take.
std::optional<std::vector<SetValue>> ReadSetData(const std::vector<Datum>& datums, simconnect::wire::ByteView data);

namespace period {
constexpr std::uint32_t kNever = 0;
constexpr std::uint32_t kOnce = 1;
constexpr std::uint32_t kVisualFrame = 2;
constexpr std::uint32_t kSimFrame = 3;
constexpr std::uint32_t kSecond = 4;
}  // namespace period

namespace request_flag {
constexpr std::uint32_t kChanged = 0x1;
constexpr std::uint32_t kTagged = 0x2;
}  // namespace request_flag

// The object id the replies carry for the user aircraft (requests name it 0).
constexpr std::uint32_t kUserAircraftObjectId = 1;

struct DataRequest {
  std::uint32_t requestId = 0;
  std::uint32_t defineId = 0;
  std::uint32_t objectId = 0;
  std::uint32_t period = period::kNever;
  std::uint32_t flags = 0;
  std::uint32_t origin = 0;    // periods to let pass before the first send
  std::uint32_t interval = 0;  // periods between sends
  std::uint32_t limit = 0;     // sends, then the request ends (0 = no limit)
};

class DataRequests {
 public:
  // Places or replaces the request with this id; period NEVER ends it.
  void Place(const DataRequest& request);

  // One visual frame (the simulation frame runs at the same rate). `secondEnds`
  // when a whole second of frames has passed with this one. Returns the data
  // messages due, in request id order. A request whose definition is missing
  // sends nothing.
  std::vector<simconnect::wire::SimObjectDataMessage> OnFrame(const DataDefinitions& definitions,
                                                              const AircraftModel& model, bool secondEnds);

  std::size_t Count() const { return requests_.size(); }

  // One tagged message for request `requestId` holding `items` items that
  // repeat the definition's datums with their current values, whatever
  // changed, plus `offset` (in each datum's unit): an oversized or changing
  // reply for testing a client. None when the request or its definition is
  // missing or has no datums.
  std::optional<simconnect::wire::SimObjectDataMessage> Burst(std::uint32_t requestId,
                                                              const DataDefinitions& definitions,
                                                              const AircraftModel& model, std::size_t items,
                                                              double offset = 0.0) const;

 private:
  struct Active {
    DataRequest request;
    std::uint64_t periodsSeen = 0;
    std::uint32_t sends = 0;
    std::vector<std::optional<double>> lastSent;  // per datum, as encoded
  };

  std::optional<simconnect::wire::SimObjectDataMessage> Build(Active& active, const std::vector<Datum>& datums,
                                                              const AircraftModel& model);

  std::map<std::uint32_t, Active> requests_;
};

}  // namespace zelsim

// The user aircraft (object 0) as far as the radios are concerned: a fixed set
// of simulation variables and the key events that change them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim_units.h"

namespace zelsim {

using VariableId = std::size_t;

struct Variable {
  std::string name;  // canonical, "COM ACTIVE FREQUENCY:1"
  Quantity quantity;
  double value;  // in the quantity's base unit: Hz, the BCO16 word, 0 or 1
};

class AircraftModel {
 public:
  // Starts with plausible values: COM1 118.000/118.025 MHz, squawk 1200,
  // avionics and panel lights on, ... `newer` adds what only the newer
  // simulators have: the COM spacing modes (25 kHz at first), the transponder
  // state (standby at first) and ident, the Hz set events of the COM radios.
  explicit AircraftModel(bool newer = false);

  // Case-blind. "NAME:i" selects index i; an indexed variable named without an
  // index is index 1. nullopt for names the aircraft does not have.
  std::optional<VariableId> Find(std::string_view name) const;
  const Variable& Get(VariableId id) const { return variables_.at(id); }
  const std::vector<Variable>& All() const { return variables_; }
  void Set(VariableId id, double baseValue);

  enum class EventResult {
    Unknown,  // not an event this aircraft knows
    Applied,  // known; the model may have changed
    Ignored,  // known, but its data word was not acceptable (the model is unchanged)
  };
  // A key event (case-blind name) with its data word.
  EventResult Apply(std::string_view eventName, std::uint32_t data);
  bool IsKnownEvent(std::string_view eventName) const;

 private:
  friend struct EventHandlers;
  VariableId Require(std::string_view name) const;
  std::int64_t Hz(std::string_view name) const;
  void SetHz(std::string_view name, std::int64_t hz);
  void Swap(std::string_view active, std::string_view standby);

  bool newer_;
  std::vector<Variable> variables_;
};

}  // namespace zelsim

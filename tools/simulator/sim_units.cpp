/*
 * Maps unit names to a quantity and a scale factor through a fixed table, and converts a stored
 * base value to or from that unit by dividing or multiplying by the factor. Several spellings
 * share one canonical name, so lookup trims the name and upper-cases it first.
 */
#include "sim_units.h"

#include <array>

#include "text/text.h"
#include "text_util.h"

namespace zelsim {
namespace {

struct UnitRow {
  const char* spelling;
  Quantity quantity;
  // For example, KHZ has a factor of 1e3, so ToUnit(118000000, kHz) returns 118000 and FromUnit
  // turns that back into 118000000.
  double baseUnitsPerUnit;
  const char* canonical;
};

constexpr std::array<UnitRow, 11> kUnits{{
    {"HZ", Quantity::Frequency, 1.0, "Hz"},
    {"HERTZ", Quantity::Frequency, 1.0, "Hz"},
    {"KHZ", Quantity::Frequency, 1e3, "Khz"},
    {"KILOHERTZ", Quantity::Frequency, 1e3, "Khz"},
    {"MHZ", Quantity::Frequency, 1e6, "MHz"},
    {"MEGAHERTZ", Quantity::Frequency, 1e6, "MHz"},
    {"BCO16", Quantity::Bco16, 1.0, "BCO16"},
    {"BOOL", Quantity::Bool, 1.0, "BOOL"},
    {"BOOLEAN", Quantity::Bool, 1.0, "BOOL"},
    {"ENUM", Quantity::Enum, 1.0, "Enum"},
    {"NUMBER", Quantity::Enum, 1.0, "Enum"},
}};

}  // namespace

std::optional<Unit> FindUnit(std::string_view name) {
  const std::string upper = text::ToUpper(text::Trim(name));
  for (const UnitRow& row : kUnits) {
    if (upper == row.spelling) return Unit{row.quantity, row.baseUnitsPerUnit, row.canonical};
  }
  return std::nullopt;
}

// Frequencies are listed in kHz by default, not in the Hz they are stored in.
Unit DefaultUnit(Quantity quantity) {
  switch (quantity) {
    case Quantity::Frequency:
      return Unit{Quantity::Frequency, 1e3, "Khz"};
    case Quantity::Bco16:
      return Unit{Quantity::Bco16, 1.0, "BCO16"};
    case Quantity::Enum:
      return Unit{Quantity::Enum, 1.0, "Enum"};
    case Quantity::Bool:
      break;
  }
  // Bool and any value the switch does not list end up here, so the function always returns a
  // unit.
  return Unit{Quantity::Bool, 1.0, "BOOL"};
}

double ToUnit(double baseValue, const Unit& unit) { return baseValue / unit.baseUnitsPerUnit; }

double FromUnit(double value, const Unit& unit) { return value * unit.baseUnitsPerUnit; }

}  // namespace zelsim

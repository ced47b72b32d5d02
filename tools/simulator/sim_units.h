// Units the stand-in accepts for its variables. Values are kept in a base unit
// per quantity (Hz, the BCO16 word, 0/1) and converted on the way out and in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelsim {

// Enum: a small whole number that names a state (a spacing mode, a transponder mode).
enum class Quantity { Frequency, Bco16, Bool, Enum };

struct Unit {
  Quantity quantity = Quantity::Bool;
  double baseUnitsPerUnit = 1.0;  // e.g. 1000 for kHz: 1 kHz = 1000 Hz
  std::string name;               // canonical spelling, for listings
};

// Case-blind lookup of a unit name ("Khz", "MHz", "Hz", "BCO16", "BOOL",
// "Enum", "Number" and their usual long forms); nullopt when unknown.
std::optional<Unit> FindUnit(std::string_view name);

// The unit a quantity is listed in when none is asked for.
Unit DefaultUnit(Quantity quantity);

double ToUnit(double baseValue, const Unit& unit);
double FromUnit(double value, const Unit& unit);

}  // namespace zelsim

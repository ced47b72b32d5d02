#include "aircraft_model.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "radio_tuning.h"
#include "text/text.h"
#include "text_util.h"

namespace zelsim {
namespace {

struct VariableRow {
  const char* name;
  int indexes;  // 0: not indexed
  Quantity quantity;
  double start[2];
  bool newerOnly = false;
};

constexpr std::array<VariableRow, 14> kVariables{{
    {"COM ACTIVE FREQUENCY", 2, Quantity::Frequency, {118'000'000, 124'850'000}},
    {"COM STANDBY FREQUENCY", 2, Quantity::Frequency, {118'025'000, 121'500'000}},
    {"NAV ACTIVE FREQUENCY", 2, Quantity::Frequency, {110'500'000, 109'100'000}},
    {"NAV STANDBY FREQUENCY", 2, Quantity::Frequency, {113'900'000, 116'800'000}},
    {"ADF ACTIVE FREQUENCY", 2, Quantity::Frequency, {350'000, 410'000}},
    {"ADF STANDBY FREQUENCY", 2, Quantity::Frequency, {375'000, 390'000}},
    {"ADF SOUND", 2, Quantity::Bool, {0, 0}},  // the ident audio
    {"TRANSPONDER CODE", 1, Quantity::Bco16, {0x1200, 0}},
    {"TRANSPONDER AVAILABLE", 0, Quantity::Bool, {1, 0}},
    {"AVIONICS MASTER SWITCH", 0, Quantity::Bool, {1, 0}},
    {"LIGHT PANEL", 0, Quantity::Bool, {1, 0}},
    {"COM SPACING MODE", 2, Quantity::Enum, {0, 0}, true},
    {"TRANSPONDER STATE", 1, Quantity::Enum, {1, 0}, true},  // 0 off, 1 standby, 2 test, 3 on, 4 altitude, 5 ground
    {"TRANSPONDER IDENT", 1, Quantity::Bool, {0, 0}, true},
}};

using Handler = AircraftModel::EventResult (*)(AircraftModel&, std::uint32_t);

struct EventRow {
  const char* name;
  Handler handler;
  bool newerOnly = false;
};

}  // namespace

// The handlers need the model's private helpers: they live in this friend.
struct EventHandlers {
  using R = AircraftModel::EventResult;

  template <int Direction>
  static R ComWhole(AircraftModel& m, const char* var) {
    m.SetHz(var, TuneWhole(m.Hz(var), kComBand, Direction));
    return R::Applied;
  }
  // The fraction knob follows the radio's spacing mode where it has one.
  template <int Direction>
  static R ComFraction(AircraftModel& m, const char* var) {
    m.SetHz(var, m.newer_ ? TuneComFraction(m.Hz(var), Spacing(m, var), Direction)
                          : TuneFraction(m.Hz(var), kComBand, Direction));
    return R::Applied;
  }
  static R ComSetHz(AircraftModel& m, const char* var, std::uint32_t hz) {
    if (!IsTunableCom(hz, Spacing(m, var))) return R::Ignored;
    m.SetHz(var, hz);
    return R::Applied;
  }
  // The spacing mode of the COM radio that `var` (a COM frequency) belongs to.
  static ComSpacing Spacing(const AircraftModel& m, std::string_view var) {
    if (!m.newer_) return ComSpacing::k25kHz;
    const std::string mode = "COM SPACING MODE" + std::string(var.substr(var.rfind(':')));
    return m.Get(m.Require(mode)).value != 0.0 ? ComSpacing::k833kHz : ComSpacing::k25kHz;
  }
  template <int Direction>
  static R NavWhole(AircraftModel& m, const char* var) {
    m.SetHz(var, TuneWhole(m.Hz(var), kNavBand, Direction));
    return R::Applied;
  }
  template <int Direction>
  static R NavFraction(AircraftModel& m, const char* var) {
    m.SetHz(var, TuneFraction(m.Hz(var), kNavBand, Direction));
    return R::Applied;
  }
  static R Swap(AircraftModel& m, const char* active, const char* standby) {
    m.Swap(active, standby);
    return R::Applied;
  }
  static R AdfSet(AircraftModel& m, const char* var, std::uint32_t data) {
    const auto hz = AdfHzFromBcd(data);
    if (!hz) return R::Ignored;
    m.SetHz(var, *hz);
    return R::Applied;
  }
  static R SetBool(AircraftModel& m, const char* var, bool on) {
    m.Set(m.Require(var), on ? 1.0 : 0.0);
    return R::Applied;
  }
  static R Toggle(AircraftModel& m, const char* var) {
    const VariableId id = m.Require(var);
    m.Set(id, m.Get(id).value != 0.0 ? 0.0 : 1.0);
    return R::Applied;
  }
  static R Squawk(AircraftModel& m, std::uint32_t data) {
    if (!IsValidBco16(data)) return R::Ignored;
    m.Set(m.Require("TRANSPONDER CODE:1"), static_cast<double>(data));
    return R::Applied;
  }
  static R PanelLights(AircraftModel& m, bool on) { return SetBool(m, "LIGHT PANEL", on); }
};

namespace {

using H = EventHandlers;

constexpr const char* kCom1Active = "COM ACTIVE FREQUENCY:1";
constexpr const char* kCom2Active = "COM ACTIVE FREQUENCY:2";
constexpr const char* kCom1 = "COM STANDBY FREQUENCY:1";
constexpr const char* kCom2 = "COM STANDBY FREQUENCY:2";
constexpr const char* kNav1 = "NAV STANDBY FREQUENCY:1";
constexpr const char* kNav2 = "NAV STANDBY FREQUENCY:2";

const std::array<EventRow, 38> kEvents{{
    {"COM_RADIO_WHOLE_INC", [](AircraftModel& m, std::uint32_t) { return H::ComWhole<1>(m, kCom1); }},
    {"COM_RADIO_WHOLE_DEC", [](AircraftModel& m, std::uint32_t) { return H::ComWhole<-1>(m, kCom1); }},
    {"COM_RADIO_FRACT_INC", [](AircraftModel& m, std::uint32_t) { return H::ComFraction<1>(m, kCom1); }},
    {"COM_RADIO_FRACT_DEC", [](AircraftModel& m, std::uint32_t) { return H::ComFraction<-1>(m, kCom1); }},
    {"COM2_RADIO_WHOLE_INC", [](AircraftModel& m, std::uint32_t) { return H::ComWhole<1>(m, kCom2); }},
    {"COM2_RADIO_WHOLE_DEC", [](AircraftModel& m, std::uint32_t) { return H::ComWhole<-1>(m, kCom2); }},
    {"COM2_RADIO_FRACT_INC", [](AircraftModel& m, std::uint32_t) { return H::ComFraction<1>(m, kCom2); }},
    {"COM2_RADIO_FRACT_DEC", [](AircraftModel& m, std::uint32_t) { return H::ComFraction<-1>(m, kCom2); }},
    {"COM_STBY_RADIO_SWAP",
     [](AircraftModel& m, std::uint32_t) { return H::Swap(m, "COM ACTIVE FREQUENCY:1", kCom1); }},
    {"COM2_RADIO_SWAP", [](AircraftModel& m, std::uint32_t) { return H::Swap(m, "COM ACTIVE FREQUENCY:2", kCom2); }},
    {"NAV1_RADIO_WHOLE_INC", [](AircraftModel& m, std::uint32_t) { return H::NavWhole<1>(m, kNav1); }},
    {"NAV1_RADIO_WHOLE_DEC", [](AircraftModel& m, std::uint32_t) { return H::NavWhole<-1>(m, kNav1); }},
    {"NAV1_RADIO_FRACT_INC", [](AircraftModel& m, std::uint32_t) { return H::NavFraction<1>(m, kNav1); }},
    {"NAV1_RADIO_FRACT_DEC", [](AircraftModel& m, std::uint32_t) { return H::NavFraction<-1>(m, kNav1); }},
    {"NAV2_RADIO_WHOLE_INC", [](AircraftModel& m, std::uint32_t) { return H::NavWhole<1>(m, kNav2); }},
    {"NAV2_RADIO_WHOLE_DEC", [](AircraftModel& m, std::uint32_t) { return H::NavWhole<-1>(m, kNav2); }},
    {"NAV2_RADIO_FRACT_INC", [](AircraftModel& m, std::uint32_t) { return H::NavFraction<1>(m, kNav2); }},
    {"NAV2_RADIO_FRACT_DEC", [](AircraftModel& m, std::uint32_t) { return H::NavFraction<-1>(m, kNav2); }},
    {"NAV1_RADIO_SWAP", [](AircraftModel& m, std::uint32_t) { return H::Swap(m, "NAV ACTIVE FREQUENCY:1", kNav1); }},
    {"NAV2_RADIO_SWAP", [](AircraftModel& m, std::uint32_t) { return H::Swap(m, "NAV ACTIVE FREQUENCY:2", kNav2); }},
    {"ADF_COMPLETE_SET", [](AircraftModel& m, std::uint32_t d) { return H::AdfSet(m, "ADF ACTIVE FREQUENCY:1", d); }},
    {"ADF2_COMPLETE_SET", [](AircraftModel& m, std::uint32_t d) { return H::AdfSet(m, "ADF ACTIVE FREQUENCY:2", d); }},
    {"RADIO_ADF_IDENT_ENABLE", [](AircraftModel& m, std::uint32_t) { return H::SetBool(m, "ADF SOUND:1", true); }},
    {"RADIO_ADF_IDENT_DISABLE", [](AircraftModel& m, std::uint32_t) { return H::SetBool(m, "ADF SOUND:1", false); }},
    {"RADIO_ADF2_IDENT_ENABLE", [](AircraftModel& m, std::uint32_t) { return H::SetBool(m, "ADF SOUND:2", true); }},
    {"RADIO_ADF2_IDENT_DISABLE", [](AircraftModel& m, std::uint32_t) { return H::SetBool(m, "ADF SOUND:2", false); }},
    {"XPNDR_SET", [](AircraftModel& m, std::uint32_t d) { return H::Squawk(m, d); }},
    {"AVIONICS_MASTER_SET",
     [](AircraftModel& m, std::uint32_t d) { return H::SetBool(m, "AVIONICS MASTER SWITCH", d != 0); }},
    {"TOGGLE_AVIONICS_MASTER", [](AircraftModel& m, std::uint32_t) { return H::Toggle(m, "AVIONICS MASTER SWITCH"); }},
    {"PANEL_LIGHTS_ON", [](AircraftModel& m, std::uint32_t) { return H::PanelLights(m, true); }},
    {"PANEL_LIGHTS_OFF", [](AircraftModel& m, std::uint32_t) { return H::PanelLights(m, false); }},
    {"PANEL_LIGHTS_SET", [](AircraftModel& m, std::uint32_t d) { return H::PanelLights(m, d != 0); }},
    {"PANEL_LIGHTS_TOGGLE", [](AircraftModel& m, std::uint32_t) { return H::Toggle(m, "LIGHT PANEL"); }},
    {"COM_STBY_RADIO_SET_HZ", [](AircraftModel& m, std::uint32_t d) { return H::ComSetHz(m, kCom1, d); }, true},
    {"COM2_STBY_RADIO_SET_HZ", [](AircraftModel& m, std::uint32_t d) { return H::ComSetHz(m, kCom2, d); }, true},
    {"COM_RADIO_SET_HZ", [](AircraftModel& m, std::uint32_t d) { return H::ComSetHz(m, kCom1Active, d); }, true},
    {"COM2_RADIO_SET_HZ", [](AircraftModel& m, std::uint32_t d) { return H::ComSetHz(m, kCom2Active, d); }, true},
    {"XPNDR_IDENT_ON", [](AircraftModel& m, std::uint32_t) { return H::SetBool(m, "TRANSPONDER IDENT:1", true); },
     true},
}};

const EventRow* FindEvent(std::string_view name, bool newer) {
  const std::string upper = text::ToUpper(text::Trim(name));
  for (const EventRow& row : kEvents) {
    if (upper == row.name && (newer || !row.newerOnly)) return &row;
  }
  return nullptr;
}

}  // namespace

AircraftModel::AircraftModel(bool newer) : newer_(newer) {
  for (const VariableRow& row : kVariables) {
    if (row.newerOnly && !newer) continue;
    if (row.indexes == 0) {
      variables_.push_back({row.name, row.quantity, row.start[0]});
      continue;
    }
    for (int i = 1; i <= row.indexes; ++i) {
      variables_.push_back({std::string(row.name) + ":" + std::to_string(i), row.quantity, row.start[i - 1]});
    }
  }
}

std::optional<VariableId> AircraftModel::Find(std::string_view name) const {
  const std::string upper = text::ToUpper(text::Trim(name));
  std::string_view base = upper;
  std::optional<int> index;
  if (const auto colon = upper.rfind(':'); colon != std::string::npos) {
    base = text::Trim(base.substr(0, colon));
    const std::string_view digits = text::Trim(std::string_view(upper).substr(colon + 1));
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    index = value;
  }
  for (const VariableRow& row : kVariables) {
    if (base != row.name || (row.newerOnly && !newer_)) continue;
    std::string canonical = row.name;  // plain variables ignore an index, as the simulator does
    if (row.indexes > 0) {
      const int i = index.value_or(1);
      if (i < 1 || i > row.indexes) return std::nullopt;
      canonical += ":" + std::to_string(i);
    }
    for (VariableId id = 0; id < variables_.size(); ++id) {
      if (variables_[id].name == canonical) return id;
    }
  }
  return std::nullopt;
}

void AircraftModel::Set(VariableId id, double baseValue) {
  Variable& variable = variables_.at(id);
  if (variable.quantity == Quantity::Bool) baseValue = baseValue != 0.0 ? 1.0 : 0.0;
  if (variable.quantity == Quantity::Enum) baseValue = std::trunc(baseValue);
  variable.value = baseValue;
}

AircraftModel::EventResult AircraftModel::Apply(std::string_view eventName, std::uint32_t data) {
  const EventRow* row = FindEvent(eventName, newer_);
  if (row == nullptr) return EventResult::Unknown;
  return row->handler(*this, data);
}

bool AircraftModel::IsKnownEvent(std::string_view eventName) const { return FindEvent(eventName, newer_) != nullptr; }

VariableId AircraftModel::Require(std::string_view name) const {
  const auto id = Find(name);
  if (!id) throw std::logic_error("aircraft variable missing: " + std::string(name));
  return *id;
}

std::int64_t AircraftModel::Hz(std::string_view name) const { return std::llround(Get(Require(name)).value); }

void AircraftModel::SetHz(std::string_view name, std::int64_t hz) { Set(Require(name), static_cast<double>(hz)); }

void AircraftModel::Swap(std::string_view active, std::string_view standby) {
  const VariableId a = Require(active);
  const VariableId s = Require(standby);
  const double old = variables_[a].value;
  variables_[a].value = variables_[s].value;
  variables_[s].value = old;
}

}  // namespace zelsim

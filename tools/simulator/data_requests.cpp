/*
 * Encodes aircraft variables into data messages and decodes set-data blocks. Every value goes
 * through ToUnit and then AsSent, so the CHANGED comparison and the bytes AppendValue writes use
 * the same rounded value. DataRequests keeps one Active entry per request id. OnFrame counts the
 * periods each request has seen and picks the due ones, and Build compares against lastSent to
 * decide what to send. Burst reads the same state without changing it.
 */
#include "data_requests.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zelsim {
namespace {

using simconnect::wire::Bytes;
using simconnect::wire::SimObjectDataMessage;

// The value as the datum's type carries it, back as a double so that a change
// too small to show in that type does not count as a change.
double AsSent(double value, std::uint32_t type) {
  switch (type) {
    case datum_type::kInt32: {
      // NaN fails this comparison and maps to the lower bound; integers truncate toward zero, so
      // 10.2 and 10.9 both become 10 and show no change.
      if (!(value >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
      if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
      return std::trunc(value);
    }
    case datum_type::kInt64: {
      if (!(value >= -9.2e18)) return -9.2e18;
      if (value > 9.2e18) return 9.2e18;
      return std::trunc(value);
    }
    case datum_type::kFloat32:
      // The round trip through float drops precision that a float64 datum keeps.
      return static_cast<double>(static_cast<float>(value));
    default:
      return value;
  }
}

// Types outside the four count as 8 bytes, like float64.
std::size_t SizeOf(std::uint32_t type) { return type == datum_type::kInt32 || type == datum_type::kFloat32 ? 4 : 8; }

// The value of one datum at the front of `data` (long enough for its type).
double ReadValue(const std::uint8_t* data, std::uint32_t type) {
  switch (type) {
    case datum_type::kInt32: {
      std::int32_t v = 0;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
    case datum_type::kInt64: {
      std::int64_t v = 0;
      std::memcpy(&v, data, sizeof v);
      return static_cast<double>(v);
    }
    case datum_type::kFloat32: {
      float v = 0;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
    default: {
      double v = 0;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
  }
}

void AppendLittleEndian(Bytes& out, const void* value, std::size_t size) {
  // The wire is little-endian, like every machine this tool runs on.
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  out.insert(out.end(), bytes, bytes + size);
}

void AppendU32(Bytes& out, std::uint32_t value) { AppendLittleEndian(out, &value, sizeof value); }

// `sent` has already passed through AsSent, so the integer casts get values within their clamped
// ranges.
void AppendValue(Bytes& out, double sent, std::uint32_t type) {
  switch (type) {
    case datum_type::kInt32: {
      const auto v = static_cast<std::int32_t>(sent);
      AppendLittleEndian(out, &v, sizeof v);
      return;
    }
    case datum_type::kInt64: {
      const auto v = static_cast<std::int64_t>(sent);
      AppendLittleEndian(out, &v, sizeof v);
      return;
    }
    case datum_type::kFloat32: {
      const auto v = static_cast<float>(sent);
      AppendLittleEndian(out, &v, sizeof v);
      return;
    }
    default:
      AppendLittleEndian(out, &sent, sizeof sent);
      return;
  }
}

bool PeriodTicks(std::uint32_t period, bool secondEnds) {
  // Unknown periods never tick, so a request with one stays placed without ever sending.
  switch (period) {
    case period::kOnce:
    case period::kVisualFrame:
    case period::kSimFrame:
      return true;
    case period::kSecond:
      return secondEnds;
    default:
      return false;
  }
}

}  // namespace

bool IsSupportedDatumType(std::uint32_t type) {
  return type == datum_type::kInt32 || type == datum_type::kInt64 || type == datum_type::kFloat32 ||
         type == datum_type::kFloat64;
}

const std::vector<Datum>* DataDefinitions::Find(std::uint32_t defineId) const {
  const auto it = definitions_.find(defineId);
  return it == definitions_.end() ? nullptr : &it->second;
}

void DataRequests::Place(const DataRequest& request) {
  if (request.period == period::kNever) {
    requests_.erase(request.requestId);
    return;
  }
  // Replacing resets the period count, send count and lastSent, so the next due send carries every
  // datum again, even with CHANGED.
  requests_[request.requestId] = Active{request, 0, 0, {}};
}

std::vector<SimObjectDataMessage> DataRequests::OnFrame(const DataDefinitions& definitions, const AircraftModel& model,
                                                        bool secondEnds) {
  std::vector<SimObjectDataMessage> out;
  for (auto it = requests_.begin(); it != requests_.end();) {
    Active& active = it->second;
    const DataRequest& wanted = active.request;
    bool finished = false;
    if (PeriodTicks(wanted.period, secondEnds)) {
      // The count advances on every tick, due or not, and whether or not the definition exists.
      // Sends fall where n - origin is a multiple of interval + 1: origin 2 and interval 1 send at
      // n = 2, 4, 6. Widening to 64 bits keeps interval 0xFFFFFFFF from wrapping the divisor to
      // zero.
      const std::uint64_t n = active.periodsSeen++;
      const bool due =
          n >= wanted.origin && (n - wanted.origin) % (static_cast<std::uint64_t>(wanted.interval) + 1) == 0;
      const std::vector<Datum>* datums = definitions.Find(wanted.defineId);
      if (due && datums != nullptr) {
        // A CHANGED request with nothing changed builds no message, which neither counts toward
        // limit nor ends a ONCE request.
        if (auto message = Build(active, *datums, model)) {
          out.push_back(std::move(*message));
          ++active.sends;
          // With limit 3, the third message erases the request.
          finished = wanted.period == period::kOnce || (wanted.limit != 0 && active.sends >= wanted.limit);
        }
      }
    }
    it = finished ? requests_.erase(it) : std::next(it);
  }
  return out;
}

std::optional<SimObjectDataMessage> DataRequests::Burst(std::uint32_t requestId, const DataDefinitions& definitions,
                                                        const AircraftModel& model, std::size_t items,
                                                        double offset) const {
  const auto found = requests_.find(requestId);
  if (found == requests_.end()) return std::nullopt;
  const DataRequest& wanted = found->second.request;
  const std::vector<Datum>* datums = definitions.Find(wanted.defineId);
  if (datums == nullptr || datums->empty()) return std::nullopt;
  SimObjectDataMessage message;
  message.requestId = wanted.requestId;
  message.objectId = kUserAircraftObjectId;
  message.defineId = wanted.defineId;
  message.flags = wanted.flags | request_flag::kTagged;
  // Items cycle through the datums: 3 datums and items 7 give datums 0,1,2,0,1,2,0. lastSent is
  // left alone.
  for (std::size_t i = 0; i < items; ++i) {
    const Datum& d = (*datums)[i % datums->size()];
    AppendU32(message.data, d.datumId);
    // The offset is added in the datum's unit before AsSent rounds it.
    AppendValue(message.data, AsSent(ToUnit(model.Get(d.variable).value, d.unit) + offset, d.type), d.type);
    ++message.defineCount;
  }
  return message;
}

std::optional<SimObjectDataMessage> DataRequests::Build(Active& active, const std::vector<Datum>& datums,
                                                        const AircraftModel& model) {
  const DataRequest& wanted = active.request;
  const bool changedOnly = (wanted.flags & request_flag::kChanged) != 0;
  const bool tagged = (wanted.flags & request_flag::kTagged) != 0;
  // A definition that grew or shrank since the last send starts afresh.
  if (active.lastSent.size() != datums.size()) active.lastSent.assign(datums.size(), std::nullopt);

  std::vector<double> values(datums.size());
  std::vector<bool> changed(datums.size());
  bool anyChanged = false;
  for (std::size_t i = 0; i < datums.size(); ++i) {
    const Datum& d = datums[i];
    values[i] = AsSent(ToUnit(model.Get(d.variable).value, d.unit), d.type);
    const auto& last = active.lastSent[i];
    // The first send always counts as changed. With epsilon above zero the difference must exceed
    // it: epsilon 0.5 and last 10 make 10.4 unchanged and 10.6 changed. With epsilon zero any
    // difference counts.
    changed[i] = !last || std::fabs(values[i] - *last) > static_cast<double>(d.epsilon) ||
                 (d.epsilon == 0.0f && values[i] != *last);
    anyChanged = anyChanged || changed[i];
  }
  if (changedOnly && !anyChanged) return std::nullopt;

  SimObjectDataMessage message;
  message.requestId = wanted.requestId;
  message.objectId = kUserAircraftObjectId;
  message.defineId = wanted.defineId;
  message.flags = wanted.flags;
  for (std::size_t i = 0; i < datums.size(); ++i) {
    // Tagged CHANGED replies carry only the datums that changed.
    if (tagged && changedOnly && !changed[i]) continue;
    if (tagged) AppendU32(message.data, datums[i].datumId);
    AppendValue(message.data, values[i], datums[i].type);
    // Only written datums update lastSent, so in a tagged CHANGED reply a skipped datum keeps
    // being compared with its older value: a drift of 0.1 per frame with epsilon 0.5 is sent after
    // about six frames.
    active.lastSent[i] = values[i];
    ++message.defineCount;
  }
  return message;
}

std::optional<std::vector<SetValue>> ReadSetData(const std::vector<Datum>& datums, simconnect::wire::ByteView data) {
  // The block must match the summed datum sizes exactly: an int32 and a float64 need 12 bytes, and
  // 11 or 13 give nullopt.
  std::size_t needed = 0;
  for (const Datum& datum : datums) needed += SizeOf(datum.type);
  if (data.size() != needed) return std::nullopt;
  std::vector<SetValue> values;
  std::size_t offset = 0;
  for (const Datum& datum : datums) {
    const double value = ReadValue(data.data() + offset, datum.type);
    // A NaN or infinite float rejects the whole block, so no partial set is returned.
    if (!std::isfinite(value)) return std::nullopt;
    values.push_back({datum.variable, FromUnit(value, datum.unit)});
    offset += SizeOf(datum.type);
  }
  return values;
}

}  // namespace zelsim

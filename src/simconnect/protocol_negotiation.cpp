#include "simconnect/protocol_negotiation.h"

#include <mutex>

#include "simconnect/wire_codec.h"

namespace simconnect {
namespace {

struct Negotiation {
  std::mutex mutex;
  std::optional<std::uint32_t> choice = wire::kProtocolVersion;  // guarded by mutex
  std::uint32_t next = wire::kNewestProtocolVersion;             // guarded by mutex
};

Negotiation& State() {
  static Negotiation state;
  return state;
}

}  // namespace

std::uint32_t ProtocolVersionToOpenWith(std::optional<std::uint32_t> fixedByConfig) {
  if (fixedByConfig) return *fixedByConfig;
  Negotiation& state = State();
  const std::lock_guard lock(state.mutex);
  return state.choice.value_or(state.next);
}

void OnOpenAnswered(std::uint32_t version) {
  Negotiation& state = State();
  const std::lock_guard lock(state.mutex);
  state.next = version;
}

void OnOpenRefused(std::uint32_t version) {
  Negotiation& state = State();
  const std::lock_guard lock(state.mutex);
  // A refusal of a version no longer tried (an older connection's) changes nothing.
  if (version != state.next) return;
  state.next = version > wire::kOldestProtocolVersion ? version - 1 : wire::kNewestProtocolVersion;
}

void SetProtocolVersionChoice(std::optional<std::uint32_t> version) {
  Negotiation& state = State();
  const std::lock_guard lock(state.mutex);
  state.choice = version;
  state.next = wire::kNewestProtocolVersion;
}

}  // namespace simconnect

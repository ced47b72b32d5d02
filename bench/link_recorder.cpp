/*
 * Records what crosses the program's links and the floor relay, as seen by the relay threads,
 * which call the On* methods. A unit is kept only if it matches one of the tracked kinds: encoder
 * or switch inputs, TransmitClientEvent packets with their event ids, SimObjectData messages,
 * display commands, and relayed lines. Each kept kind is appended to its own vector under mutex_,
 * and a notify wakes WaitFor. Counts are those vectors' sizes, so an index below a count taken
 * earlier always stays valid for the matching At accessor. beforeDisplays_ runs parallel to
 * displayTimes_.
 */
#include "link_recorder.h"

#include <algorithm>
#include <cstdint>

#include "simconnect/wire_codec.h"

namespace {

namespace wire = simconnect::wire;

// Reads the 32-bit word at byte `offset` of the unit through the wire codec. Callers check the
// unit's length first.
std::uint32_t Word(std::string_view unit, std::size_t offset) {
  return wire::ReadU32(wire::ByteView(reinterpret_cast<const std::uint8_t*>(unit.data()), unit.size()), offset);
}

}  // namespace

void LinkRecorder::OnSimulatorLink(Direction direction, std::string_view unit, Clock::time_point at) {
  // The word at offset 8 of a client packet holds the packet-type marker combined with the
  // function id.
  constexpr std::uint32_t kTransmitEvent =
      wire::kPacketTypeMarker | static_cast<std::uint32_t>(wire::FunctionId::TransmitClientEvent);
  std::lock_guard lock(mutex_);
  // A length of at least 24 keeps the word at offset 20 (bytes 20 to 23) inside the unit.
  if (direction == Direction::FromProgram && unit.size() >= 24 && Word(unit, 8) == kTransmitEvent) {
    eventTimes_.push_back(at);
    eventIds_.push_back(Word(unit, 20));  // after the header and the object id
  } else if (direction == Direction::ToProgram && unit.size() >= 12 &&
             Word(unit, 8) == static_cast<std::uint32_t>(wire::MessageId::SimObjectData)) {
    dataMessages_.emplace_back(unit);
  } else {
    // Units that match no tracked kind change no count, so waiters are not woken.
    return;
  }
  changed_.notify_all();
}

void LinkRecorder::OnControllerLink(Direction direction, std::string_view unit, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  if (direction == Direction::ToProgram &&
      (unit.find("=EN:") != std::string_view::npos || unit.find("=SW:") != std::string_view::npos)) {
    inputTimes_.push_back(at);
  } else if (direction == Direction::FromProgram) {
    // Every line from the program updates lastCommand_, but only display commands are counted.
    const bool display = unit.find(":7SEGMENT:") != std::string_view::npos;
    if (display) {
      displayTimes_.push_back(at);
      // The command before this display is stored before lastCommand_ is overwritten. For the
      // first command ever, it is nullopt.
      beforeDisplays_.push_back(lastCommand_);
    }
    lastCommand_ = Command{at, display};
    // A non-display command changes no count, so there is nothing to notify.
    if (!display) return;
  } else {
    return;
  }
  changed_.notify_all();
}

void LinkRecorder::OnFloorRelay(std::string_view /*line*/, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  relayTimes_.push_back(at);
  changed_.notify_all();
}

LinkRecorder::Counts LinkRecorder::Now() {
  std::lock_guard lock(mutex_);
  return CountsLocked();
}

LinkRecorder::Clock::time_point LinkRecorder::InputAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  // at() throws std::out_of_range for an index not yet recorded.
  return inputTimes_.at(index);
}

LinkRecorder::Clock::time_point LinkRecorder::EventAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  return eventTimes_.at(index);
}

std::vector<std::uint32_t> LinkRecorder::EventIds(std::size_t first, std::size_t count) {
  std::lock_guard lock(mutex_);
  // Both ends are clamped to the ids recorded so far. With 10 ids, first 8 and count 5 give ids 8
  // and 9, and first 12 gives none.
  const auto begin = eventIds_.begin() + static_cast<std::ptrdiff_t>(std::min(first, eventIds_.size()));
  const auto end = eventIds_.begin() + static_cast<std::ptrdiff_t>(std::min(first + count, eventIds_.size()));
  return {begin, end};
}

LinkRecorder::Clock::time_point LinkRecorder::DisplayAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  return displayTimes_.at(index);
}

std::optional<LinkRecorder::Command> LinkRecorder::CommandBeforeDisplay(std::size_t index) {
  std::lock_guard lock(mutex_);
  return beforeDisplays_.at(index);
}

LinkRecorder::Clock::time_point LinkRecorder::RelayedAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  return relayTimes_.at(index);
}

std::string LinkRecorder::DataMessage(std::size_t index) {
  std::lock_guard lock(mutex_);
  return dataMessages_.at(index);
}

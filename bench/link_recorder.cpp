#include "link_recorder.h"

#include <cstdint>

#include "simconnect/wire_codec.h"

namespace {

namespace wire = simconnect::wire;

std::uint32_t Word(std::string_view unit, std::size_t offset) {
  return wire::ReadU32(wire::ByteView(reinterpret_cast<const std::uint8_t*>(unit.data()), unit.size()), offset);
}

}  // namespace

void LinkRecorder::OnSimulatorLink(Direction direction, std::string_view unit, Clock::time_point at) {
  constexpr std::uint32_t kTransmitEvent =
      wire::kPacketTypeMarker | static_cast<std::uint32_t>(wire::FunctionId::TransmitClientEvent);
  std::lock_guard lock(mutex_);
  if (direction == Direction::FromProgram && unit.size() >= 16 && Word(unit, 8) == kTransmitEvent) {
    eventTimes_.push_back(at);
  } else if (direction == Direction::ToProgram && unit.size() >= 12 &&
             Word(unit, 8) == static_cast<std::uint32_t>(wire::MessageId::SimObjectData)) {
    dataMessages_.emplace_back(unit);
  } else {
    return;
  }
  changed_.notify_all();
}

void LinkRecorder::OnControllerLink(Direction direction, std::string_view unit, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  if (direction == Direction::ToProgram &&
      (unit.find("=EN:") != std::string_view::npos || unit.find("=SW:") != std::string_view::npos)) {
    inputTimes_.push_back(at);
  } else if (direction == Direction::FromProgram && unit.find(":7SEGMENT:") != std::string_view::npos) {
    displayTimes_.push_back(at);
  } else {
    return;
  }
  changed_.notify_all();
}

LinkRecorder::Counts LinkRecorder::Now() {
  std::lock_guard lock(mutex_);
  return CountsLocked();
}

LinkRecorder::Clock::time_point LinkRecorder::InputAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  return inputTimes_.at(index);
}

LinkRecorder::Clock::time_point LinkRecorder::EventAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  return eventTimes_.at(index);
}

LinkRecorder::Clock::time_point LinkRecorder::DisplayAt(std::size_t index) {
  std::lock_guard lock(mutex_);
  return displayTimes_.at(index);
}

std::string LinkRecorder::DataMessage(std::size_t index) {
  std::lock_guard lock(mutex_);
  return dataMessages_.at(index);
}

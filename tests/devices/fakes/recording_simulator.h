// A simulator in memory for the device tests: records every SimConnect call a
// device makes as a short text ("TransmitClientEvent 406 0",
// "MapClientEventToSimEvent 402 COM_RADIO_FRACT_DEC") and can be told to fail
// chosen calls with an HRESULT, as a broken link does. A failed call is
// recorded too, with " (failed)".
#pragma once
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/SimulatorCalls.h"

namespace device_fakes {

class RecordingSimulator : public ISimulatorCalls {
 public:
  static constexpr int kForever = -1;

  // The next `times` calls whose text starts with `prefix` (every call for an
  // empty prefix) fail with `result`; kForever: every one from now on.
  void Fail(std::string prefix, int times = 1, HRESULT result = E_FAIL) {
    std::lock_guard<std::mutex> guard(lock_);
    failPrefix_ = std::move(prefix);
    failTimes_ = times;
    failResult_ = result;
  }
  // What Profile answers; nullopt (the default): no answer to Open yet.
  void SetProfile(std::optional<simconnect::SimulatorProfile> profile) {
    std::lock_guard<std::mutex> guard(lock_);
    profile_ = std::move(profile);
  }

  // The calls recorded since the last call.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> taken;
    taken.swap(calls_);
    return taken;
  }

  HRESULT TransmitClientEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD data) override {
    return Record("TransmitClientEvent " + std::to_string(eventId) + " " + std::to_string(data));
  }
  HRESULT MapClientEventToSimEvent(SIMCONNECT_CLIENT_EVENT_ID eventId, const char* eventName) override {
    return Record("MapClientEventToSimEvent " + std::to_string(eventId) + " " + eventName);
  }
  HRESULT AddToDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition, const char* datumName, const char* unitsName,
                              SIMCONNECT_DATATYPE, DWORD datumId) override {
    return Record("AddToDataDefinition " + std::to_string(definition) + " " + datumName + " " + unitsName + " " +
                  std::to_string(datumId));
  }
  HRESULT ClearDataDefinition(SIMCONNECT_DATA_DEFINITION_ID definition) override {
    return Record("ClearDataDefinition " + std::to_string(definition));
  }
  HRESULT RequestDataOnSimObject(SIMCONNECT_DATA_REQUEST_ID request, SIMCONNECT_DATA_DEFINITION_ID definition,
                                 SIMCONNECT_PERIOD period, SIMCONNECT_DATA_REQUEST_FLAG) override {
    return Record("RequestDataOnSimObject " + std::to_string(request) + " " + std::to_string(definition) +
                  (period == SIMCONNECT_PERIOD_NEVER          ? " NEVER"
                   : period == SIMCONNECT_PERIOD_VISUAL_FRAME ? " VISUAL_FRAME"
                                                              : " " + std::to_string(period)));
  }
  HRESULT SetDataOnSimObject(SIMCONNECT_DATA_DEFINITION_ID definition, DWORD size, void* data) override {
    std::int32_t value = 0;  // the devices set one 32-bit value
    if (size == sizeof value) std::memcpy(&value, data, sizeof value);
    return Record("SetDataOnSimObject " + std::to_string(definition) + " " + std::to_string(value));
  }
  HRESULT Text(SIMCONNECT_TEXT_TYPE type, float, SIMCONNECT_CLIENT_EVENT_ID eventId, DWORD size, void*) override {
    return Record(std::string("Text ") + (type == SIMCONNECT_TEXT_TYPE_MENU ? "MENU" : std::to_string(type)) + " " +
                  std::to_string(eventId) + " " + std::to_string(size) + " bytes");
  }
  HRESULT MenuAddSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId, const char* item,
                         SIMCONNECT_CLIENT_EVENT_ID itemEventId, DWORD) override {
    return Record("MenuAddSubItem " + std::to_string(menuEventId) + " " + item + " " + std::to_string(itemEventId));
  }
  HRESULT MenuDeleteSubItem(SIMCONNECT_CLIENT_EVENT_ID menuEventId, SIMCONNECT_CLIENT_EVENT_ID itemEventId) override {
    return Record("MenuDeleteSubItem " + std::to_string(menuEventId) + " " + std::to_string(itemEventId));
  }
  std::optional<simconnect::SimulatorProfile> Profile() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return profile_;
  }

 private:
  HRESULT Record(std::string call) {
    std::lock_guard<std::mutex> guard(lock_);
    HRESULT result = S_OK;
    if (failTimes_ != 0 && call.rfind(failPrefix_, 0) == 0) {
      if (failTimes_ > 0) --failTimes_;
      result = failResult_;
      call += " (failed)";
    }
    calls_.push_back(std::move(call));
    return result;
  }

  mutable std::mutex lock_;  // calls come from whichever thread makes a device's requests
  std::vector<std::string> calls_;
  std::optional<simconnect::SimulatorProfile> profile_;
  std::string failPrefix_;
  int failTimes_ = 0;
  HRESULT failResult_ = S_OK;
};

}  // namespace device_fakes

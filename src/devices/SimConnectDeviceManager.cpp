#include "devices/SimConnectDeviceManager.h"

#include "devices/DeviceClasses.h"

CSimConnectDeviceManager::CSimConnectDeviceManager() : CSimConnectDeviceManager(CreateRadioFactories()) {}

CSimConnectDeviceManager::CSimConnectDeviceManager(
    std::vector<std::unique_ptr<ISimConnectDeviceFactory>> radioFactories)
    : factories_(std::move(radioFactories)) {}

CSimConnectDeviceManager::~CSimConnectDeviceManager() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  RemoveAllDevices();
  factories_.clear();
}

CSimConnectDevice* CSimConnectDeviceManager::FindOrCreateDevice(const DeviceCreateParams& params) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& device : devices_) {
    if (device->AcceptsBoardType(params.boardType)) return device.get();
  }
  for (const auto& factory : factories_) {
    if (CSimConnectDevice* created = factory->CreateDevice(&params)) {
      devices_.emplace_back(created);
      return created;
    }
  }
  return nullptr;
}

int CSimConnectDeviceManager::RemoveAllDevices() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  int count = static_cast<int>(devices_.size());
  while (!devices_.empty()) {
    std::unique_ptr<CSimConnectDevice> first = std::move(devices_.front());
    devices_.erase(devices_.begin());
    // Wait for a call still running in the device on another path.
    first->WaitUntilIdle();
    first.reset();
  }
  return count;
}

int CSimConnectDeviceManager::GetDeviceCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return static_cast<int>(devices_.size());
}

template <typename Call>
void CSimConnectDeviceManager::Broadcast(Call call) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Each device takes its own lock for the call.
  for (const auto& device : devices_) call(*device);
}

void CSimConnectDeviceManager::SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) {
  Broadcast([&](CSimConnectDevice& d) { d.SimConnectModuleDispatchProc(pData, cbData); });
}
void CSimConnectDeviceManager::Event_AvionicsMasterSwitch(bool on) {
  Broadcast([&](CSimConnectDevice& d) { d.Event_AvionicsMasterSwitch(on); });
}
void CSimConnectDeviceManager::Event_PanelLight(bool on) {
  Broadcast([&](CSimConnectDevice& d) { d.Event_PanelLight(on); });
}
void CSimConnectDeviceManager::CheckAndConfigure() {
  Broadcast([](CSimConnectDevice& d) { d.CheckAndConfigure(); });
}
void CSimConnectDeviceManager::Event_SIMStart() {
  Broadcast([](CSimConnectDevice& d) { d.Event_SIMStart(); });
}
void CSimConnectDeviceManager::Event_SIMStop() {
  Broadcast([](CSimConnectDevice& d) { d.Event_SIMStop(); });
}
void CSimConnectDeviceManager::Event_Sim(bool running) {
  Broadcast([&](CSimConnectDevice& d) { d.Event_Sim(running); });
}

#include "devices/SimConnectDeviceManager.h"

#include "devices/DeviceClasses.h"

CSimConnectDeviceManager::CSimConnectDeviceManager() : CSimConnectDeviceManager(CreateRadioFactories()) {}

CSimConnectDeviceManager::CSimConnectDeviceManager(
    std::vector<std::unique_ptr<ISimConnectDeviceFactory>> radioFactories)
    : factories_(std::move(radioFactories)) {}

CSimConnectDeviceManager::~CSimConnectDeviceManager() { RemoveAllDevices(); }

CSimConnectDevice* CSimConnectDeviceManager::FindAccepting(int boardType) const {
  for (const auto& device : devices_) {
    if (device->AcceptsBoardType(boardType)) return device.get();
  }
  return nullptr;
}

CSimConnectDevice* CSimConnectDeviceManager::FindOrCreateDevice(const DeviceCreateParams& params) {
  {
    platform::MutexLock hold(&lock_);
    while (creating_) changed_.Wait(&lock_);
    if (CSimConnectDevice* found = FindAccepting(params.boardType)) return found;
    creating_ = true;
  }
  // Made without the lock, as a new device registers its data with the
  // simulator; broadcasts wait meanwhile, so none misses the new device's
  // first answers.
  std::unique_ptr<CSimConnectDevice> created;
  for (const auto& factory : factories_) {
    created.reset(factory->CreateDevice(&params));
    if (created) break;
  }
  CSimConnectDevice* result = created.get();
  platform::MutexLock hold(&lock_);
  if (created) devices_.push_back(std::move(created));
  creating_ = false;
  changed_.SignalAll();
  return result;
}

int CSimConnectDeviceManager::RemoveAllDevices() {
  std::vector<std::unique_ptr<CSimConnectDevice>> removed;
  {
    platform::MutexLock hold(&lock_);
    removed.swap(devices_);
    // Broadcasts that began now find no device, so this wait ends.
    while (broadcasts_ > 0) changed_.Wait(&lock_);
  }
  // Destroyed without the lock: a device joins its threads and withdraws its
  // SimConnect registrations, once a call still running in it on another
  // path (an input, a timer step) has returned.
  for (auto& device : removed) {
    device->WaitUntilIdle();
    device.reset();
  }
  return static_cast<int>(removed.size());
}

int CSimConnectDeviceManager::GetDeviceCount() const {
  platform::MutexLock hold(&lock_);
  return static_cast<int>(devices_.size());
}

template <typename Call>
void CSimConnectDeviceManager::Broadcast(Call call) {
  std::vector<CSimConnectDevice*> targets;
  {
    platform::MutexLock hold(&lock_);
    while (creating_) changed_.Wait(&lock_);
    for (const auto& device : devices_) targets.push_back(device.get());
    if (targets.empty()) return;
    ++broadcasts_;
  }
  // The devices stay alive until this broadcast has ended (RemoveAllDevices
  // waits for it); each takes its own lock for the call.
  for (CSimConnectDevice* device : targets) call(*device);
  platform::MutexLock hold(&lock_);
  if (--broadcasts_ == 0) changed_.SignalAll();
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

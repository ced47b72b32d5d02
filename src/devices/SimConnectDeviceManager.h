// The device registry: owns the factories and the live devices, and relays
// simulator events to every device.
//
// Its lock guards the sequence of devices only: no device is called, made or
// destroyed with it held. A broadcast calls each device with the device's own
// lock held, and waits for a device being made; RemoveAllDevices takes the
// devices out of the sequence, waits for the broadcasts already under way,
// and destroys them without a lock.
#pragma once
#include <memory>
#include <vector>

#include "devices/SimConnectDeviceFactory.h"
#include "platform/thread_annotations.h"

class CSimConnectDeviceManager {
 public:
  CSimConnectDeviceManager();
  // RemoveAllDevices, then the factories go.
  ~CSimConnectDeviceManager();
  CSimConnectDeviceManager(const CSimConnectDeviceManager&) = delete;
  CSimConnectDeviceManager& operator=(const CSimConnectDeviceManager&) = delete;

  // For tests and other device sets; the default constructor adds the three
  // factories of the radio panels.
  explicit CSimConnectDeviceManager(std::vector<std::unique_ptr<ISimConnectDeviceFactory>> radioFactories);

  // The live device that accepts the board type, else a new one from the
  // first factory that makes one (its SimConnect registration runs on the
  // calling thread, without the lock); none when no class accepts the type.
  CSimConnectDevice* FindOrCreateDevice(const DeviceCreateParams& params) EXCLUDES(lock_);
  // Destroys every device on the calling thread, after every broadcast and
  // every call that holds a device's lock has returned; returns how many
  // there were. Not from inside a broadcast.
  int RemoveAllDevices() EXCLUDES(lock_);
  int GetDeviceCount() const EXCLUDES(lock_);

  void SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData) EXCLUDES(lock_);
  void Event_AvionicsMasterSwitch(bool on) EXCLUDES(lock_);
  void Event_PanelLight(bool on) EXCLUDES(lock_);
  void CheckAndConfigure() EXCLUDES(lock_);
  void Event_SIMStart() EXCLUDES(lock_);
  void Event_SIMStop() EXCLUDES(lock_);
  void Event_Sim(bool running) EXCLUDES(lock_);

 private:
  template <typename Call>
  void Broadcast(Call call) EXCLUDES(lock_);
  CSimConnectDevice* FindAccepting(int boardType) const REQUIRES(lock_);

  const std::vector<std::unique_ptr<ISimConnectDeviceFactory>> factories_;  // fixed at construction
  mutable platform::Mutex lock_;
  platform::CondVar changed_;  // a creation or the last broadcast under way ended
  std::vector<std::unique_ptr<CSimConnectDevice>> devices_ GUARDED_BY(lock_);
  int broadcasts_ GUARDED_BY(lock_) = 0;     // under way, with at least one device
  bool creating_ GUARDED_BY(lock_) = false;  // a device is being made
};

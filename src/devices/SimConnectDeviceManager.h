// The device registry: owns the factories and the live devices, and relays
// simulator events to every device.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "devices/SimConnectDeviceFactory.h"

class CSimConnectDeviceManager {
 public:
  CSimConnectDeviceManager();
  ~CSimConnectDeviceManager();
  CSimConnectDeviceManager(const CSimConnectDeviceManager&) = delete;
  CSimConnectDeviceManager& operator=(const CSimConnectDeviceManager&) = delete;

  // For tests and other device sets; the default constructor adds the three
  // factories of the radio panels.
  explicit CSimConnectDeviceManager(std::vector<std::unique_ptr<ISimConnectDeviceFactory>> radioFactories);

  CSimConnectDevice* FindOrCreateDevice(const DeviceCreateParams& params);
  int RemoveAllDevices();
  int GetDeviceCount() const;

  void SimConnectModuleDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData);
  void Event_AvionicsMasterSwitch(bool on);
  void Event_PanelLight(bool on);
  void CheckAndConfigure();
  void Event_SIMStart();
  void Event_SIMStop();
  void Event_Sim(bool running);

 private:
  template <typename Call>
  void Broadcast(Call call);

  mutable std::recursive_mutex lock_;  // guards both sequences and every broadcast
  std::vector<std::unique_ptr<ISimConnectDeviceFactory>> factories_;
  std::vector<std::unique_ptr<CSimConnectDevice>> devices_;
};

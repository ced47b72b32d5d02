// Factories decide which device class serves a board type.
#pragma once
#include "devices/SimConnectDevice.h"

class ISimConnectDeviceFactory {
 public:
  virtual ~ISimConnectDeviceFactory() = default;
  // A new device for the params' board type, or nullptr when this class does not serve it.
  virtual CSimConnectDevice* CreateDevice(const DeviceCreateParams* params) = 0;
};

template <typename T>
class SimConnectDeviceFactory : public ISimConnectDeviceFactory {
 public:
  CSimConnectDevice* CreateDevice(const DeviceCreateParams* params) override {
    if (!params) return nullptr;
    T throwaway(nullptr);  // built without params: no simulator activity
    if (!throwaway.AcceptsBoardType(params->boardType)) return nullptr;
    return new T(params);
  }
};

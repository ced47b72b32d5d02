/*
 * Builds the radio factory list, one SimConnectDeviceFactory per panel class. The vector keeps the
 * push order, and that order is the order in which callers ask the factories.
 */
#include "devices/DeviceClasses.h"

#include "devices/Device_QVK_737NG_MCOMM.h"
#include "devices/Device_QVK_737NG_SINGLE.h"
#include "devices/Device_QVK_737NG_XPNDR.h"

std::vector<std::unique_ptr<ISimConnectDeviceFactory>> CreateRadioFactories() {
  std::vector<std::unique_ptr<ISimConnectDeviceFactory>> factories;
  factories.push_back(std::make_unique<SimConnectDeviceFactory<CDevice_QVK_737NG_SINGLE>>());
  factories.push_back(std::make_unique<SimConnectDeviceFactory<CDevice_QVK_737NG_XPNDR>>());
  factories.push_back(std::make_unique<SimConnectDeviceFactory<CDevice_QVK_737NG_MCOMM>>());
  return factories;
}

#include "devices/Device_QVK_737NG_SINGLE.h"

CDevice_QVK_737NG_SINGLE::CDevice_QVK_737NG_SINGLE(const DeviceCreateParams* params)
    : CSimConnectDevice(std::vector<int>{0x5001, 0x5004, 0x5005, 0x5006, 0x5007}, params) {
  radioType = RADIO_SINGLE_DEVICE;
}

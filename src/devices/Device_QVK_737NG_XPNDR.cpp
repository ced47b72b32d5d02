#include "devices/Device_QVK_737NG_XPNDR.h"

CDevice_QVK_737NG_XPNDR::CDevice_QVK_737NG_XPNDR(const DeviceCreateParams* params)
    : CSimConnectDevice(0x5003, params) {
  radioType = RADIO_TRANSPONDER;
}

// Transponder panel (board 0x5003).
// Accepts its boards and keeps them; the panel's own behaviour is not built yet.
#pragma once
#include "devices/SimConnectDevice.h"

class CDevice_QVK_737NG_XPNDR : public CSimConnectDevice {
 public:
  explicit CDevice_QVK_737NG_XPNDR(const DeviceCreateParams* params);

  void SimConnectModuleDispatchProc(SIMCONNECT_RECV*, DWORD) override {}
  void ProcessSwitch(int, int, int) override {}
  void ProcessEncoder(int, int, int) override {}
  void ApplyAvionicsState(BoardEntry&) override {}
  void ApplyPanelLight(BoardEntry&) override {}
};

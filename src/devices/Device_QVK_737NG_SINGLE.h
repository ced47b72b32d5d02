// Single COM/NAV/ADF radio panel (boards 0x5001, 0x5004 to 0x5007).
// Accepts its boards and keeps them; the panel's own behaviour is not built yet.
#pragma once
#include "devices/SimConnectDevice.h"

class CDevice_QVK_737NG_SINGLE : public CSimConnectDevice {
 public:
  explicit CDevice_QVK_737NG_SINGLE(const DeviceCreateParams* params);

  void SimConnectModuleDispatchProc(SIMCONNECT_RECV*, DWORD) override {}
  void ProcessSwitch(int, int, int) override {}
  void ProcessEncoder(int, int, int) override {}
  void ApplyAvionicsState(BoardEntry&) override {}
  void ApplyPanelLight(BoardEntry&) override {}
};

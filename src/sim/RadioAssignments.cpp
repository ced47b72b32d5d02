#include "sim/RadioAssignments.h"

#include <charconv>
#include <system_error>

#include "devices/Device_QVK_737NG_SINGLE.h"
#include "platform/profile.h"

bool RemoveSingleRadioRoles(const std::string& iniFile) {
  // Built without params: it only says which board types it serves.
  const CDevice_QVK_737NG_SINGLE probe(nullptr);
  const auto isSingleRadioKey = [&probe](const std::string& key) {
    int settingKey = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), settingKey);
    return error == std::errc() && end == key.data() + key.size() && settingKey > 0 &&
           probe.AcceptsBoardType(settingKey % kSettingKeyConnectorFactor);
  };
  return platform::RemovePrivateProfileKeys("Board", isSingleRadioKey, iniFile);
}

void AskForRadioRolesAgain(CSimConnectDeviceManager& devices) {
  SIMCONNECT_RECV_EVENT answer{};
  answer.dwSize = sizeof answer;
  answer.dwID = SIMCONNECT_RECV_ID_EVENT;
  answer.uGroupID = SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP;
  answer.uEventID = CDevice_QVK_737NG_SINGLE::EVENT_MENU_RESET;
  answer.dwData = SIMCONNECT_TEXT_RESULT_MENU_SELECT_1;
  devices.SimConnectModuleDispatchProc(reinterpret_cast<SIMCONNECT_RECV*>(&answer), sizeof answer);
}

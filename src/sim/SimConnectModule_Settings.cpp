#include "platform/profile.h"
#include "sim/SimConnectModule.h"

namespace {
constexpr const char kConfig[] = "Config";
}

void CSimConnectModule::LoadSettings() {
  int debug = platform::GetPrivateProfileInt(kConfig, "Debug", -1, iniFilePath);
  if (debug == -1) {
    platform::WritePrivateProfileString(kConfig, "Debug", "0", iniFilePath);
  } else if (debug == 1) {
    log.Enable();
    log.WriteDisclosure();
  }

  exitOnConnectError = platform::GetPrivateProfileInt(kConfig, "ExitOnConnectError", -1, iniFilePath);
  if (exitOnConnectError == -1) {
    platform::WritePrivateProfileString(kConfig, "ExitOnConnectError", "0", iniFilePath);
    exitOnConnectError = 0;
  }

  int show = platform::GetPrivateProfileInt(kConfig, "ShowMsgNoControllers", -1, iniFilePath);
  if (show == -1) {
    platform::WritePrivateProfileString(kConfig, "ShowMsgNoControllers", "0", iniFilePath);
    showMsgNoControllers = false;
  } else {
    showMsgNoControllers = show != 0;
  }

  hostname = platform::GetPrivateProfileString(kConfig, "Hostname", "", 260, iniFilePath);
  port = platform::GetPrivateProfileInt(kConfig, "Port", 10346, iniFilePath);
}

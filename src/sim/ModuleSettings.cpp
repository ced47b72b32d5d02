#include "sim/ModuleSettings.h"

#include <cctype>
#include <string_view>

#include "platform/profile.h"
#include "platform/socket_wait.h"
#include "simconnect/protocol_negotiation.h"
#include "simconnect/wire_codec.h"
#include "text/text.h"

namespace {
constexpr const char kConfig[] = "Config";
constexpr const char kResetRequest[] = "ResetRadioAssignments";

// Why the stored controller port cannot be used, or empty. The port is read
// as its leading number, so only a value without one is not a number.
std::string ControllerPortProblem(const std::string& stored, int port) {
  const std::string_view value = text::Trim(stored);
  std::size_t digit = 0;
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) digit = 1;
  // Empty (or absent, when the default applies): the number rule decides.
  if (!stored.empty() && (digit >= value.size() || !std::isdigit(static_cast<unsigned char>(value[digit]))))
    return std::string(1, '"').append(value).append("\" is not a number");
  if (port < 1 || port > 65535) return std::to_string(port) + " is outside 1 to 65535";
  return {};
}

}  // namespace

// Settings are written best effort: a failed write keeps the old value and is logged.
void CModuleSettings::Write(const char* key, const std::string& value) {
  if (!platform::WritePrivateProfileString(kConfig, key, value, iniFilePath_)) {
    log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::WriteConfig", "Unable to write setting %s to %s\n", key,
               iniFilePath_.c_str());
  }
}

void CModuleSettings::Load() {
  int debug = platform::GetPrivateProfileInt(kConfig, "Debug", -1, iniFilePath_);
  if (debug == -1) {
    Write("Debug", "0");
  } else if (debug == 1) {
    log_.Enable();
    log_.WriteDisclosure();
  }

  exitOnConnectError = platform::GetPrivateProfileInt(kConfig, "ExitOnConnectError", -1, iniFilePath_);
  if (exitOnConnectError == -1) {
    Write("ExitOnConnectError", "0");
    exitOnConnectError = 0;
  }

  int show = platform::GetPrivateProfileInt(kConfig, "ShowMsgNoControllers", -1, iniFilePath_);
  if (show == -1) Write("ShowMsgNoControllers", "0");
  showMsgNoControllers = show != -1 && show != 0;

  hostname = platform::GetPrivateProfileString(kConfig, "Hostname", "", 260, iniFilePath_);
  port = platform::GetPrivateProfileInt(kConfig, "Port", kDefaultControllerPort, iniFilePath_);
  portProblem = ControllerPortProblem(platform::GetPrivateProfileString(kConfig, "Port", "", 260, iniFilePath_), port);

  reconnectController = platform::GetPrivateProfileInt(kConfig, "ReconnectController", 1, iniFilePath_) != 0;
  keepAlive = platform::GetPrivateProfileInt(kConfig, "KeepAlive", 1, iniFilePath_) != 0;
  platform::SetLinkKeepAlive(keepAlive);

  // "auto" (or nothing usable) lets the client negotiate; a SimConnect.cfg
  // section that names a version still wins.
  const std::string protocol =
      platform::GetPrivateProfileString(kConfig, "SimConnectProtocol", "auto", 16, iniFilePath_);
  simconnectProtocol.reset();
  if (protocol.size() == 1 && protocol[0] >= '0' + static_cast<char>(simconnect::wire::kOldestProtocolVersion) &&
      protocol[0] <= '0' + static_cast<char>(simconnect::wire::kNewestProtocolVersion)) {
    simconnectProtocol = static_cast<std::uint32_t>(protocol[0] - '0');
  }
  simconnect::SetProtocolVersionChoice(simconnectProtocol);
}

bool CModuleSettings::ReadFlagForDialog(const char* key) {
  int value = platform::GetPrivateProfileInt(kConfig, key, -1, iniFilePath_);
  if (value == -1) {
    Write(key, "0");
    return false;
  }
  return value == 1;
}

dialogs::SettingsValues CModuleSettings::ForDialog() {
  dialogs::SettingsValues values;
  values.debug = ReadFlagForDialog("Debug");
  values.exitOnConnectError = ReadFlagForDialog("ExitOnConnectError");
  values.showMsgNoControllers = ReadFlagForDialog("ShowMsgNoControllers");
  values.hostname =
      platform::GetPrivateProfileString(kConfig, "Hostname", kControllerFactoryHostname, 260, iniFilePath_);
  values.port = platform::GetPrivateProfileInt(kConfig, "Port", kDefaultControllerPort, iniFilePath_);
  return values;
}

void CModuleSettings::Store(const dialogs::SettingsValues& values) {
  Write("Debug", values.debug ? "1" : "0");
  Write("ExitOnConnectError", values.exitOnConnectError ? "1" : "0");
  Write("ShowMsgNoControllers", values.showMsgNoControllers ? "1" : "0");
  Write("Hostname", values.hostname);
  Write("Port", std::to_string(values.port));
  if (values.resetRadioAssignments) Write(kResetRequest, "1");
}

bool CModuleSettings::RadioResetRequested() const {
  return platform::GetPrivateProfileInt(kConfig, kResetRequest, 0, iniFilePath_) == 1;
}

void CModuleSettings::ClearRadioResetRequest() {
  const auto isRequest = [](const std::string& key) { return text::EqualsNoCase(key, kResetRequest); };
  if (!platform::RemovePrivateProfileKeys(kConfig, isRequest, iniFilePath_)) {
    log_.Write(LogLevel::kNoteworthy, "CSimConnectModule::WriteConfig", "Unable to remove setting %s from %s\n",
               kResetRequest, iniFilePath_.c_str());
  }
}

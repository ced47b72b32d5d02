// Section "Config" of the settings file: the values the module runs with,
// and what the settings dialog shows and stores.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "log/ModuleLog.h"
#include "sim/ModuleConstants.h"
#include "ui/ui.h"

class CModuleSettings {
 public:
  // `iniFilePath` and `log` outlive the settings.
  CModuleSettings(const std::string& iniFilePath, CModuleLog& log) : iniFilePath_(iniFilePath), log_(log) {}

  // Reads the section; a missing flag is written as "0". With Debug 1 the log
  // is switched on and its header written.
  void Load();
  // What the dialog opens with: a missing flag is written as "0" and shown
  // clear, a missing host name is the controller's factory name.
  dialogs::SettingsValues ForDialog();
  // Writes what the dialog confirmed; Load reads it back. A reset of the radio
  // assignments is stored as a request (ResetRadioAssignments=1), carried out
  // by the running instance, or by the next one when none runs.
  void Store(const dialogs::SettingsValues& values);
  // Whether a reset of the radio assignments waits to be carried out.
  bool RadioResetRequested() const;
  // Takes the request away once the reset is done: a run that ends between
  // the two does the reset again, which forgets nothing more.
  void ClearRadioResetRequest();

  // Main thread only, except showMsgNoControllers.
  int exitOnConnectError = 0;
  std::atomic<bool> showMsgNoControllers{false};
  std::string hostname;
  int port = kDefaultControllerPort;
  // Why `port` cannot be used ("0 is outside 1 to 65535", "\"abc\" is not a
  // number"); empty when it can.
  std::string portProblem;
  // Self-recovery of the controller link; only an explicit 0 turns it off.
  bool reconnectController = true;
  bool keepAlive = true;
  // SimConnectProtocol: the version to open with; nullopt negotiates.
  std::optional<std::uint32_t> simconnectProtocol;

 private:
  void Write(const char* key, const std::string& value);
  bool ReadFlagForDialog(const char* key);

  const std::string& iniFilePath_;
  CModuleLog& log_;
};

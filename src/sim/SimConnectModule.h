// The object that ties the system together: the simulator connection and its
// dispatch loop, the settings, the log, the device registry and the controller link.
#pragma once
#include <memory>
#include <string>

#include "log/ModuleLog.h"
#include "platform/named_event.h"
#include "platform/ui.h"

class CSimConnectModule {
 public:
  // `ui` shows message boxes and the settings dialog; nullptr uses the headless one.
  explicit CSimConnectModule(const std::string& appName, platform::Ui* ui = nullptr);
  ~CSimConnectModule();
  CSimConnectModule(const CSimConnectModule&) = delete;
  CSimConnectModule& operator=(const CSimConnectModule&) = delete;

  // Returns when the program is to end; always 0.
  int Run();

  CModuleLog& GetLog() { return log; }
  const std::string& GetIniFilePath() const { return iniFilePath; }

  // Reads section "Config" of the settings file into the module.
  void LoadSettings();

 private:
  void CreateQuitEvent();

  std::string iniFilePath;
  CModuleLog log;
  std::string appName;
  int exitOnConnectError = 0;
  bool showMsgNoControllers = false;
  std::unique_ptr<platform::NamedEvent> hQuitEvent;
  std::string hostname;
  int port = 10346;

  std::unique_ptr<platform::Ui> ownedUi;
  platform::Ui* ui;
};

// The object that ties the system together: the simulator connection and its
// dispatch loop, the settings, the log, the device registry and the
// controller link (CControllerLink, which receives the controller's
// notifications on the bridge thread).
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "devices/SimConnectDeviceManager.h"
#include "log/ModuleLog.h"
#include "platform/named_event.h"
#include "platform/tray_icon.h"
#include "sim/ControllerLink.h"
#include "sim/ModuleSettings.h"
#include "sim/OpenAnswerWatch.h"
#include "sim/SessionReport.h"
#include "sim/UserTexts.h"
#include "simconnect/simconnect.h"
#include "ui/ui.h"

class CSimConnectModule final : private IControllerLinkOwner {
 public:
  // `userInterface` shows message boxes and the settings dialog; nullptr uses the headless one.
  explicit CSimConnectModule(const std::string& name, dialogs::Ui* userInterface = nullptr);
  // The same with other device classes than the radio panels'.
  CSimConnectModule(const std::string& name, dialogs::Ui* userInterface,
                    std::vector<std::unique_ptr<ISimConnectDeviceFactory>> factories);
  ~CSimConnectModule() override;

  // Returns when the program is to end: 0, or kOpenFailedStatus when SimConnect
  // could not be opened and ExitOnConnectError is 1, or 1 at once when there
  // is no quit event to end it by (see QuitEventError). Ctrl+C and SIGTERM set the quit
  // event from here on, so they end this process's run and no other's.
  int Run();

  // Why the quit event could not be opened; empty when it was.
  const std::string& QuitEventError() const { return quitEventError; }

  CModuleLog& GetLog() { return log; }
  // The controller link; its bridge window delivers the controller's notifications.
  CControllerLink& GetControllerLink() { return link; }

  // Reads section "Config" of the settings file into the module.
  void LoadSettings();

  // Work other threads hand the dispatch thread (the settings event's watch,
  // the notification-area icon's menu). Each kind waits once until the loop
  // takes it; the dispatch loop and the pause between two Opens run them.
  enum Request : unsigned {
    kSettingsStored = 1u << 0,  // a -Settings run stored new settings
    kOpenSettings = 1u << 1,
    kReloadController = 1u << 2,
    kAbout = 1u << 3,
    kResetRadios = 1u << 4,  // asks first
    kOpenLogFolder = 1u << 5,
    kStatusChanged = 1u << 6,  // the icon's tooltip is to be written anew
  };
  // Any thread, no lock held.
  void Post(Request request);

  // Hands a received message to the module given as context (the dispatch callback).
  static void DispatchCallback(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

 private:
  void CreateQuitEvent();
  // Run's work, between setting up and taking down the settings watch and the icon.
  int RunSessions();
  HRESULT processSimulatorData();
  // The dispatch loop's sleep: until a simulator message, the quit event, an
  // Interrupt of it (RequestConnect) or the open-answer watch's next limit.
  platform::NamedEvent::WaitResult WaitForWork(const COpenAnswerWatch& watch);
  void InternalDispatchProc(SIMCONNECT_RECV* pData, DWORD cbData);
  void SetLightStates(SIMCONNECT_RECV* pData, DWORD cbData);

  // Simulator events and the add-on menu.
  void Event_SIMStart();
  void Event_SIMStop();
  void Event_Sim(bool running);
  void Event_About();
  void ReloadController();

  // Settings dialog.
  void ConfigureSettings();
  // After new settings were stored (by the dialog, or by a -Settings run):
  // reads them, carries out a requested reset of the radio assignments, and
  // connects the controller again, always or (`alwaysReconnect` false) when
  // its host or port changed.
  void ApplyStoredSettings(bool alwaysReconnect);
  void ResetRadioAssignmentsIfAsked();
  void ResetRadioAssignments();
  // Main thread: the requests posted since the last call.
  void RunRequests();
  // Main thread: the notification-area icon, while Run runs (Windows).
  void ShowTrayIcon();
  void UpdateTrayIcon();
  std::string TrayTip() const;
  // Between two Opens: waits kOpenRetryMs, running requests meanwhile. True
  // when the quit event was set.
  bool PauseBeforeOpen();

  // Main thread: connects the controller with the stored host and port, or
  // says why it cannot. Without a host name it asks for one (outside the
  // simulation), and the dialog that follows connects by RequestConnect.
  void ConnectController();
  // Main thread, or the link's timer: ConnectController at the dispatch
  // loop's next turn.
  void RequestConnect();
  void ConnectControllerIfDue();

  // What the controller link needs (IControllerLinkOwner).
  DeviceSeed SeedDevice() override;
  void ControllerNews(News news, int error) override;
  void ConnectionChanged() override { Post(kStatusChanged); }
  void ConnectDue() override { RequestConnect(); }

  std::string iniFilePath;
  CModuleLog log;
  std::string appName;
  CModuleSettings settings{iniFilePath, log};
  std::atomic<HANDLE> hSimConnect{nullptr};  // read by the bridge when it builds devices
  std::atomic<bool> simRunning{false};
  CUserTexts texts{hSimConnect, simRunning, settings.showMsgNoControllers};
  std::atomic<bool> avionicsOn{false};
  std::atomic<bool> panelLightOn{false};
  CSimConnectDeviceManager deviceManager;
  std::unique_ptr<platform::NamedEvent> hQuitEvent;
  std::string quitEventError;
  // Main thread only: where SimConnect is opened and what it said so far.
  CSessionReport session{log};
  bool openAnswered = false;
  bool simulatorQuit = false;
  // Set by RequestConnect, taken by the dispatch loop.
  std::atomic<bool> connectDue{false};
  // Posted Requests, taken by RunRequests.
  std::atomic<unsigned> requests{0};
  // Set by ControllerNews when an outage begins, taken with kStatusChanged.
  std::atomic<bool> controllerOutageBegan{false};
  // Main thread only: the icon, from Run's start to its end (nullptr where
  // there is none), and the tip it shows.
  std::unique_ptr<platform::TrayIcon> trayIcon;
  std::string trayTip;

  std::unique_ptr<dialogs::Ui> ownedUi;
  dialogs::Ui* ui;

  // After everything it uses; its destructor drops the devices and stops
  // its threads before the rest goes.
  CControllerLink link{deviceManager, log, *this};
};

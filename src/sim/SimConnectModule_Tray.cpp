// The notification-area icon: its tooltip, its balloon and its menu, whose
// items run on the dispatch thread as the add-on menu's do.
#include "sim/SimConnectModule.h"
#include "simconnect/simulator_profile.h"

void CSimConnectModule::ShowTrayIcon() {
  trayTip = TrayTip();
  // On the icon's thread: each item is handed to the dispatch thread; Exit
  // sets the quit event, as another program ending this one does.
  trayIcon = platform::TrayIcon::Create(trayTip, [this](platform::TrayCommand command) {
    switch (command) {
      case platform::TrayCommand::kSettings:
        Post(kOpenSettings);
        break;
      case platform::TrayCommand::kReloadController:
        Post(kReloadController);
        break;
      case platform::TrayCommand::kResetRadios:
        Post(kResetRadios);
        break;
      case platform::TrayCommand::kAbout:
        Post(kAbout);
        break;
      case platform::TrayCommand::kOpenLogFolder:
        Post(kOpenLogFolder);
        break;
      case platform::TrayCommand::kExit:
        if (hQuitEvent) hQuitEvent->Set();
        break;
    }
  });
}

std::string CSimConnectModule::TrayTip() const {
  const HANDLE handle = hSimConnect.load();
  const std::optional<simconnect::SimulatorProfile> profile =
      handle ? simconnect::SimulatorProfileOf(handle) : std::nullopt;
  std::string tip = appName;
  tip += "\nSimulator: " + (profile ? profile->name : std::string("not connected"));
  tip += "\nController: " +
         (link.IsConnected() ? settings.hostname + ":" + std::to_string(settings.port) : std::string("not connected"));
  return tip;
}

void CSimConnectModule::UpdateTrayIcon() {
  const bool outageBegan = controllerOutageBegan.exchange(false);
  if (!trayIcon) return;
  // Where the simulator shows no text the balloon is the one word of it.
  const std::optional<simconnect::SimulatorProfile> profile = simconnect::SimulatorProfileOf(hSimConnect.load());
  if (outageBegan && profile && !profile->showsMenus) {
    trayIcon->ShowBalloon(appName, "The controller at " + settings.hostname + ":" + std::to_string(settings.port) +
                                       " is not connected" +
                                       (settings.reconnectController ? "; it is tried again." : "."));
  }
  std::string tip = TrayTip();
  if (tip == trayTip) return;
  trayTip = std::move(tip);
  trayIcon->SetTip(trayTip);
}

void CSimConnectModule::ControllerNews(News news, int error) {
  texts.ControllerNews(news, error);
  if (news != News::kBack) controllerOutageBegan = true;
  Post(kStatusChanged);
}

#include <string>
#include <vector>

#include "app/ZelnoraEthernetRadiosApp.h"
#include "platform/fine_timers.h"
#include "platform/version_info.h"
#include "resources/version_resource.h"
#include "ui/desktop/ui_desktop.h"

int main(int argc, char** argv) {
  const platform::FineTimers fineTimers;  // before any thread starts
  platform::SetRunningModuleVersion(&resources::ExecutableVersion());
  std::unique_ptr<dialogs::Ui> ui = dialogs::CreateDesktopUi();
  CZelnoraEthernetRadiosApp app(std::vector<std::string>(argv + 1, argv + argc), *ui);
  app.InitInstance();
  return app.ExitStatus();
}

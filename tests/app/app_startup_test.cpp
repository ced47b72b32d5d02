// The application object's start-up in this process, its platform readiness
// stood in for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/ZelnoraEthernetRadiosApp.h"
#include "test_support/scripted_ui.h"
#include "test_support/temp_dir.h"

namespace {

TEST(AppStartupTest, SocketsThatCannotBeReadiedEndTheStartWithTheirMessage) {
  test_support::TempDir dir;
  ::setenv("APPDATA", dir.Path().c_str(), 1);
  test_support::ScriptedUi ui;
  int asked = 0;
  CZelnoraEthernetRadiosApp app({}, ui, [&] {
    ++asked;
    return false;
  });
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(app.ExitStatus(), 1);
  const auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Windows sockets initialization failed.");
  EXPECT_EQ(boxes[0].buttons, dialogs::MessageButtons::Ok);
  // Nothing else ran: no module, so no settings folder.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/Halvardi Limited"));
}

}  // namespace

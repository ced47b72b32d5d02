#include "log/ModulePaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "test_support/temp_dir.h"

namespace {

TEST(ModulePathsTest, DataFolderIsCreatedUnderAppData) {
  test_support::TempDir dir;
  ::setenv("APPDATA", dir.Path().c_str(), 1);
  std::string folder = GetModuleDataFolder();
  EXPECT_EQ(folder, dir.Path() + "/Halvardi Limited/SimConnect Modules");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ::unsetenv("APPDATA");
}

TEST(ModulePathsTest, FileVersionIsNormalisedOrNotAvailable) {
  EXPECT_EQ(GetFileVersionString(platform::GetRunningModule()), "N/A");
  platform::VersionResource resource{{{0x0407, 0x04e4}, {0x0409, 0x04b0}},
                                     {{"040904b0", {{"FileVersion", "1, 2, 5, 0"}}}}};
  platform::SetRunningModuleVersion(&resource);
  EXPECT_EQ(GetFileVersionString(platform::GetRunningModule()), "1.2.5.0");
  EXPECT_EQ(GetFileVersionString(nullptr), "N/A");
  platform::SetRunningModuleVersion(nullptr);
}

TEST(ModulePathsTest, EnvironmentStringsOverTheLimitAreEmpty) {
  ::setenv("ZEL_TEST_SHORT", "value", 1);
  ::setenv("ZEL_TEST_LONG", std::string(260, 'x').c_str(), 1);
  EXPECT_EQ(GetEnvironmentString("ZEL_TEST_SHORT"), "value");
  EXPECT_EQ(GetEnvironmentString("ZEL_TEST_LONG"), "");
  EXPECT_EQ(GetEnvironmentString("ZEL_TEST_NOT_SET"), "");
  ::setenv("ZEL_TEST_LONG", std::string(259, 'x').c_str(), 1);
  EXPECT_EQ(GetEnvironmentString("ZEL_TEST_LONG").size(), 259u);
}

}  // namespace

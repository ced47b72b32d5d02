// A line that cannot be written goes to the debugger output, which standard
// error shows too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "log/ModuleLog.h"
#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

namespace {

TEST(ModuleLogDebugOutput, UnopenableFileLosesTheLineOnly) {
  test_support::TempDir dir;
  CModuleLog log;
  log.SetPath(dir.File("missing/folder/x.log"));
  log.Enable();
  testing::internal::CaptureStderr();
  log.Write(LogLevel::kProgress, "T", "lost\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening output file\n");
  log.SetPath(dir.File("x.log"));
  log.Write(LogLevel::kProgress, "T", "kept\n");
  EXPECT_EQ(test_support::ReadLines(dir.File("x.log")).size(), 1u);
}

}  // namespace

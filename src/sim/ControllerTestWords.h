// What the settings dialog's Test says, in plain words.
#pragma once
#include <string>
#include <vector>

#include "controller/ZelnoraConnectionTest.h"

// The outcome of a trial connection to `host` and `port`; empty for a test
// that was stopped.
std::string DescribeControllerTest(const ZelnoraTestResult& result, const std::string& host, int port);

// The same for the controller the program is connected to now, whose boards
// are `boards`.
std::string DescribeLiveController(const std::vector<ZelnoraAnnouncedBoard>& boards);

#include "devices/SimConnectSendIDTracker.h"

#include <gtest/gtest.h>

#include "simconnect/client_config.h"
#include "test_server.h"

namespace {

TEST(SendIdTrackerTest, KeepsTheLastHundredRecords) {
  simconnect::testing::TestServer server;
  simconnect::SetOpenConfigSources(
      simconnect::ConfigSources{{}, [&](const std::string& name) -> std::optional<std::string> {
                                  if (name == "SimConnect_Port_IPv4") return std::to_string(server.Port());
                                  return std::nullopt;
                                }});
  HANDLE handle = nullptr;
  ASSERT_EQ(SimConnect_Open(&handle, "tracker", nullptr, 0, nullptr, 0), S_OK);
  ASSERT_TRUE(server.Accept());

  CSimConnectSendIDTracker tracker(handle);
  std::vector<DWORD> ids;
  for (int i = 0; i < 101; ++i) {
    SimConnect_ClearDataDefinition(handle, static_cast<DWORD>(i));
    tracker.AddSendRecord("call " + std::to_string(i));
    DWORD id = 0;
    SimConnect_GetLastSentPacketID(handle, &id);
    ids.push_back(id);
  }
  EXPECT_EQ(tracker.GetSendRecord(ids[0]), "Send record not found - might be too old");
  for (int i = 1; i < 101; ++i) EXPECT_EQ(tracker.GetSendRecord(ids[i]), "call " + std::to_string(i));
  EXPECT_EQ(tracker.GetSendRecord(999999), "Send record not found - might be too old");

  CSimConnectSendIDTracker withoutHandle(nullptr);
  withoutHandle.AddSendRecord("nothing");
  EXPECT_EQ(withoutHandle.GetSendRecord(ids[100]), "Send record not found - might be too old");

  SimConnect_Close(handle);
  simconnect::SetOpenConfigSources(std::nullopt);
}

}  // namespace

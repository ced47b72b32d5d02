// Without texts of the system's own, socket errors read as on Windows.
#include "platform/socket_errors.h"

#include <gtest/gtest.h>

namespace {

TEST(SocketErrors, TextsOfTheNumbersTheSystemReports) {
  const std::pair<int, const char*> cases[] = {
      {10035, "A non-blocking socket operation could not be completed immediately."},
      {10061, "No connection could be made because the target machine actively refused it."},
      {11001, "No such host is known."},
      {10022, "An invalid argument was supplied."},
      {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(platform::GetSocketErrorText(code), text) << code;
  EXPECT_TRUE(platform::GetSocketErrorText(10060).has_value());
}

}  // namespace

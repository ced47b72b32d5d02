#include "platform/socket_errors.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <thread>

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
  EXPECT_EQ(platform::GetSocketErrorText(0), std::nullopt);
  EXPECT_EQ(platform::GetSocketErrorText(12345), std::nullopt);
}

TEST(SocketErrors, SystemErrorsBecomeWinsockNumbers) {
  const std::pair<std::error_code, int> cases[] = {
      {std::error_code(), 0},
      {asio::error::connection_refused, 10061},
      {asio::error::timed_out, 10060},
      {asio::error::would_block, 10035},
      {asio::error::connection_reset, 10054},
      {asio::error::host_not_found, 11001},
      {asio::error::network_unreachable, 10051},
      {std::make_error_code(std::errc::no_such_file_or_directory), platform::kWSASYSCALLFAILURE},
  };
  for (const auto& [error, code] : cases) EXPECT_EQ(platform::ToSocketError(error), code) << error.message();
}

TEST(SocketErrors, LastErrorBelongsToTheThread) {
  platform::WSASetLastError(10061);
  int other = -1;
  std::thread([&] {
    platform::WSASetLastError(11001);
    other = platform::WSAGetLastError();
  }).join();
  EXPECT_EQ(other, 11001);
  EXPECT_EQ(platform::WSAGetLastError(), 10061);
}

}  // namespace

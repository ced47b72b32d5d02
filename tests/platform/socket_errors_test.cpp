#include "platform/socket_errors.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <thread>

namespace {

TEST(SocketErrors, EveryNumberTheSystemReportsHasAText) {
  for (int code : {10035, 10061, 11001, 10022, 10093, 10060, 10054}) {
    const std::optional<std::string> text = platform::GetSocketErrorText(code);
    ASSERT_TRUE(text.has_value()) << code;
    EXPECT_FALSE(text->empty()) << code;
    EXPECT_NE(text->back(), '\n') << code;
  }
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

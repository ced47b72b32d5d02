#include "sim/ControllerTestWords.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/socket_errors.h"

namespace {

std::string BoardKind(int type) {
  switch (type) {
    case 0x5001:
    case 0x5004:
      return "single radio";
    case 0x5002:
      return "multi-COM panel";
    case 0x5003:
      return "transponder";
    case 0x5005:
      return "NAV radio";
    case 0x5006:
      return "COMM radio";
    case 0x5007:
      return "ADF radio";
    default:
      break;
  }
  char text[48];
  std::snprintf(text, sizeof text, "unsupported board %.04X", static_cast<unsigned>(type));
  return text;
}

std::string BoardList(const std::vector<ZelnoraAnnouncedBoard>& boards) {
  if (boards.empty()) return "The controller announced no boards.";
  std::string text =
      "The controller announced " + std::to_string(boards.size()) + (boards.size() == 1 ? " board: " : " boards: ");
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (i > 0) text += ", ";
    text += BoardKind(boards[i].type) + " (connector " + std::to_string(boards[i].connector) + ")";
  }
  return text + ".";
}

std::string Address(const std::string& host, int port) { return host + " port " + std::to_string(port); }

std::string LimitText() {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(CZelnoraConnectionTest::kLimit).count()) +
         " s";
}

std::string Failure(int error, const std::string& host, int port) {
  switch (error) {
    case platform::kWSAECONNREFUSED:
      return "Refused: nothing at " + host + " accepts connections on port " + std::to_string(port) + ".";
    case platform::kWSAHOST_NOT_FOUND:
    case platform::kWSANO_DATA:
      return "No such host: " + host + ".";
    case platform::kWSAETIMEDOUT:
      return "No answer from " + Address(host, port) + ".";
    default:
      break;
  }
  std::optional<std::string> reason = platform::GetSocketErrorText(error);
  return "Could not connect to " + Address(host, port) + ": " + (reason ? *reason : "unknown error") + " (" +
         std::to_string(error) + ").";
}

}  // namespace

std::string DescribeControllerTest(const ZelnoraTestResult& result, const std::string& host, int port) {
  using Outcome = ZelnoraTestResult::Outcome;
  switch (result.outcome) {
    case Outcome::kConnected:
      if (result.announced) return "Connected to " + Address(host, port) + ".\n" + BoardList(result.boards);
      if (result.closed)
        return "Connected to " + Address(host, port) + ", but the controller hung up before announcing its boards.";
      return "Connected to " + Address(host, port) + ", but the controller did not announce its boards within " +
             LimitText() + ".";
    case Outcome::kFailed:
      return Failure(result.error, host, port);
    case Outcome::kTimedOut:
      return "No answer from " + Address(host, port) + ": timed out after " + LimitText() + ".";
    case Outcome::kNoHost:
      return "Please enter a host name or IP address to test.";
    case Outcome::kInvalidPort:
      return "Please enter a port number from 1 to 65535.";
    case Outcome::kStopped:
      break;
  }
  return {};
}

std::string DescribeLiveController(const std::vector<ZelnoraAnnouncedBoard>& boards) {
  return "Connected: the program is using this controller now.\n" + BoardList(boards);
}

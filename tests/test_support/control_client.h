// A client of the stand-ins' control channels: sends one command and reads its
// answer, every line up to the final one, which begins with "ok" or "error".
// Every read has a deadline, so a missing answer fails the test instead of
// hanging it.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support/line_client.h"

namespace test_support {

class ControlClient {
 public:
  // Longer than any wait the tests ask a stand-in for.
  static constexpr std::chrono::milliseconds kTimeout{30000};

  explicit ControlClient(std::uint16_t port) : client_(port) {}

  bool Connected() const { return client_.Connected(); }

  // All lines of the answer, the final one last; what arrived before the
  // deadline or the end of the link when the answer is cut short.
  std::vector<std::string> Command(const std::string& line, std::chrono::milliseconds timeout = kTimeout) {
    client_.Send(line + "\n");
    return Answer(timeout);
  }

  // The lines of an answer to a command sent before.
  std::vector<std::string> Answer(std::chrono::milliseconds timeout = kTimeout) {
    std::vector<std::string> lines = client_.ReadUntil(IsFinal, timeout);
    for (std::string& text : lines) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return lines;
  }

  // The final line alone, or "(no answer)".
  std::string Final(const std::string& line, std::chrono::milliseconds timeout = kTimeout) {
    const std::vector<std::string> lines = Command(line, timeout);
    return lines.empty() || !IsFinal(lines.back()) ? std::string("(no answer)") : lines.back();
  }

  static bool IsFinal(const std::string& text) {
    const std::string word = text.substr(0, text.find_first_of(" \r"));
    return word == "ok" || word == "error";
  }

 private:
  LineClient client_;
};

}  // namespace test_support

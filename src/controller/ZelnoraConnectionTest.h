// A trial connection to a controller, for the settings dialog's Test: it
// connects to the host and port the user typed on a socket and thread of its
// own, reads the announcement as the controller link would, and hangs up. It
// shares nothing with the program's own controller link.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/quit_signal.h"

// A board the controller announced.
struct ZelnoraAnnouncedBoard {
  int connector = 0;
  int type = 0;
  std::string name;
};

struct ZelnoraTestResult {
  enum class Outcome {
    kConnected,    // the connection was made; `announced`, `closed` and `boards` tell more
    kFailed,       // the connection was not made: `error` (10061 refused, 11001 no such host, ...)
    kTimedOut,     // no connection within the limit
    kNoHost,       // no host name was given
    kInvalidPort,  // the port is outside 1 to 65535
    kStopped,      // asked to stop before an outcome
  };
  Outcome outcome = Outcome::kStopped;
  int error = 0;
  bool announced = false;                     // the controller reported state 4: its boards are all announced
  bool closed = false;                        // the controller hung up before that
  std::vector<ZelnoraAnnouncedBoard> boards;  // by connector
};

class CZelnoraConnectionTest {
 public:
  // How long a test waits for the connection and the announcement together.
  static constexpr std::chrono::milliseconds kLimit{3000};

  CZelnoraConnectionTest();
  // Hangs up and ends the test's thread.
  ~CZelnoraConnectionTest();
  CZelnoraConnectionTest(const CZelnoraConnectionTest&) = delete;
  CZelnoraConnectionTest& operator=(const CZelnoraConnectionTest&) = delete;

  // Once per object. Connects and waits until the controller has announced
  // its boards, the connection failed or closed, `limit` has passed or `stop`
  // is requested; sends nothing. The connection stays open until the object
  // is destroyed, so the caller can show the result first.
  ZelnoraTestResult Run(const std::string& host, int port, const std::shared_ptr<platform::QuitSignal>& stop,
                        std::chrono::milliseconds limit = kLimit);

 private:
  class CTestThread;
  std::unique_ptr<CTestThread> thread_;
};

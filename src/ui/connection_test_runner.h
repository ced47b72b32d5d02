// Runs the settings dialog's connection test on a thread of its own, so the
// dialog keeps answering while the test waits on the network, and hands what
// it reports back to the dialog's thread.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/quit_signal.h"

#include "ui/ui.h"

namespace dialogs {

// What the dialog shows while a test of `host` and `port` runs.
std::string TestingText(const std::string& host, int port);

// What the dialog shows before any test.
inline constexpr char kTestHint[] = "Test tries the host and port above without saving them.";
// Shown there once "Reset radio assignments" was pressed.
inline constexpr char kResetRadiosNote[] =
    "On OK every single radio forgets its role and is asked for it again. Cancel keeps them.";

class ConnectionTestRunner {
 public:
  // `wake` is called on the test's thread whenever there is news for the
  // dialog (a report, the test's end); it must only nudge the dialog's thread,
  // which then calls TakeReport and Busy.
  ConnectionTestRunner(ConnectionTest test, std::function<void()> wake);
  // Asks a running test to stop and waits for it.
  ~ConnectionTestRunner();
  ConnectionTestRunner(const ConnectionTestRunner&) = delete;
  ConnectionTestRunner& operator=(const ConnectionTestRunner&) = delete;

  // Whether there is a test to run at all.
  bool CanTest() const { return static_cast<bool>(test_); }

  // Dialog thread. Starts a test of `host` and `port`; false while one runs
  // or when there is no test.
  bool Start(const std::string& host, int port);

  // Dialog thread. The test's report, once, when it has come.
  std::optional<std::string> TakeReport();

  // True from Start until the test has returned.
  bool Busy() const;

  // Dialog thread. Asks a running test to stop and waits for it; no news
  // comes afterwards.
  void Stop();

 private:
  const ConnectionTest test_;
  const std::function<void()> wake_;

  mutable std::mutex lock_;  // guards report_ and busy_
  std::optional<std::string> report_;
  bool busy_ = false;

  // Dialog thread only.
  std::shared_ptr<platform::QuitSignal> stop_;
  std::thread thread_;
};

}  // namespace dialogs

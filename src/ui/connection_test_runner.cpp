/*
 * Runs the connection test on a thread of its own, keeping its report and busy flag under lock_ so
 * the dialog's thread can collect them with TakeReport and Busy after each call to wake_. Start
 * joins any earlier thread before creating a new stop signal, and Stop requests that signal and
 * joins.
 */
#include "ui/connection_test_runner.h"

#include <utility>

namespace dialogs {

std::string TestingText(const std::string& host, int port) {
  return "Testing " + host + " port " + std::to_string(port) + "...";
}

ConnectionTestRunner::ConnectionTestRunner(ConnectionTest test, std::function<void()> wake)
    : test_(std::move(test)), wake_(std::move(wake)) {}

ConnectionTestRunner::~ConnectionTestRunner() { Stop(); }

bool ConnectionTestRunner::Start(const std::string& host, int port) {
  if (!test_) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // busy_ is set before any thread exists, so a second Start while a test runs returns false.
    if (busy_) return false;
    busy_ = true;
    report_.reset();
  }
  // The previous test has returned; its thread is joined here at once.
  if (thread_.joinable()) thread_.join();
  stop_ = std::make_shared<platform::QuitSignal>();
  // stop is captured by value, so the test keeps its own signal even after a later Start replaces
  // stop_.
  thread_ = std::thread([this, host, port, stop = stop_] {
    test_(host, port, stop, [this](const std::string& words) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        report_ = words;
      }
      wake_();
    });
    {
      // busy_ is cleared after the test returns and before the last wake_, so the dialog then sees
      // Busy false.
      std::lock_guard<std::mutex> guard(lock_);
      busy_ = false;
    }
    wake_();
  });
  return true;
}

std::optional<std::string> ConnectionTestRunner::TakeReport() {
  std::lock_guard<std::mutex> guard(lock_);
  return std::exchange(report_, std::nullopt);
}

bool ConnectionTestRunner::Busy() const {
  std::lock_guard<std::mutex> guard(lock_);
  return busy_;
}

void ConnectionTestRunner::Stop() {
  if (!thread_.joinable()) return;
  stop_->Request();
  thread_.join();
}

}  // namespace dialogs

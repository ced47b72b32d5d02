// Debian's Chromium, headless, driven through its DevTools protocol over a
// pipe (--remote-debugging-pipe: NUL-terminated JSON messages on the child's
// descriptors 3 and 4), for end-to-end tests of web pages on loopback.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class HeadlessBrowser {
 public:
  using Json = nlohmann::json;

  // Starts the browser with a fresh profile in `profileFolder`; its own
  // messages go to `logFile`. $ZEL_CHROMIUM names another binary.
  HeadlessBrowser(const std::string& profileFolder, const std::string& logFile) {
    const char* override = std::getenv("ZEL_CHROMIUM");
    const std::string binary = override && *override ? override : "/usr/bin/chromium";
    if (access(binary.c_str(), X_OK) != 0) {
      problem_ = binary + " is not installed (Debian package chromium; scripts/setup.sh installs it)";
      return;
    }
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
      problem_ = "no pipes for the browser";
      return;
    }
    const std::vector<std::string> args = {binary,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-quic",
                                           "--no-first-run",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--user-data-dir=" + profileFolder,
                                           "--window-size=1400,1000",
                                           "--remote-debugging-pipe",
                                           "about:blank"};
    // everything the child needs is ready before fork: it may not allocate
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // descriptors 3 and 4 as the protocol wants them (dup2 clears CLOEXEC)
      int in = dup(toChild[0]), out = dup(fromChild[1]);
      dup2(in, 3);
      dup2(out, 4);
      int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toBrowser_ = toChild[1];
    fromBrowser_ = fromChild[0];
    if (pid_ < 0) {
      problem_ = "cannot start " + binary;
      return;
    }
    const auto version = Call("Browser.getVersion", Json::object(), "", std::chrono::seconds(30));
    if (!version) problem_ = binary + " did not answer on its DevTools pipe (see " + logFile + ")";
  }

  ~HeadlessBrowser() {
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  bool Available() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }

  // Opens `url` in a new tab and waits for its load event.
  bool Open(const std::string& url) {
    const auto target = Call("Target.createTarget", {{"url", "about:blank"}});
    if (!target) return false;
    const auto attached = Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}});
    if (!attached) return false;
    session_ = (*attached)["sessionId"].get<std::string>();
    if (!Call("Page.enable", Json::object(), session_)) return false;
    if (!Call("Page.navigate", {{"url", url}}, session_)) return false;
    return WaitForEvent("Page.loadEventFired", std::chrono::seconds(20));
  }

  // Evaluates `expression` in the page (awaiting a promise) and returns its
  // value, or nothing on an exception or timeout.
  std::optional<Json> Evaluate(const std::string& expression,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto result =
        Call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
             session_, timeout);
    if (!result || result->contains("exceptionDetails")) {
      lastError_ = result ? (*result)["exceptionDetails"].dump() : "no answer";
      return std::nullopt;
    }
    const Json& value = (*result)["result"];
    return value.contains("value") ? value["value"] : Json();
  }

  // A real left click at page coordinates.
  bool Click(double x, double y) {
    for (const char* type : {"mousePressed", "mouseReleased"}) {
      if (!Call("Input.dispatchMouseEvent", {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}},
                session_))
        return false;
    }
    return true;
  }

  // One notch of the mouse wheel at page coordinates (negative: away from the user).
  bool Wheel(double x, double y, double deltaY) {
    return Call("Input.dispatchMouseEvent",
                {{"type", "mouseWheel"}, {"x", x}, {"y", y}, {"deltaX", 0}, {"deltaY", deltaY}}, session_)
        .has_value();
  }

  const std::string& LastError() const { return lastError_; }

 private:
  std::optional<Json> Call(const std::string& method, const Json& params, const std::string& session = "",
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const int id = nextId_++;
    Json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    std::string text = message.dump();
    text.push_back('\0');
    for (size_t sent = 0; sent < text.size();) {
      const ssize_t n = write(toBrowser_, text.data() + sent, text.size() - sent);
      if (n <= 0) return std::nullopt;
      sent += static_cast<size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto reply = Next(deadline)) {
      if (reply->contains("id") && (*reply)["id"] == id) {
        if (reply->contains("error")) {
          lastError_ = (*reply)["error"].dump();
          return std::nullopt;
        }
        return (*reply)["result"];
      }
      if (reply->contains("method")) events_.push_back((*reply)["method"].get<std::string>());
    }
    lastError_ = method + ": no answer";
    return std::nullopt;
  }

  bool WaitForEvent(const std::string& method, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (*it == method) {
          events_.erase(it);
          return true;
        }
      }
      auto message = Next(deadline);
      if (!message) return false;
      if (message->contains("method")) events_.push_back((*message)["method"].get<std::string>());
    }
  }

  // The next message from the browser, or nothing at the deadline.
  std::optional<Json> Next(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto end = buffer_.find('\0');
      if (end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        auto json = Json::parse(text, nullptr, false);
        if (!json.is_discarded()) return json;
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{fromBrowser_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = read(fromBrowser_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  int nextId_ = 1;
  std::string session_;
  std::string buffer_;
  std::vector<std::string> events_;
  std::string problem_;
  std::string lastError_;
};

}  // namespace test_support

/*
 * Turns received bytes into command lines and runs them one at a time through ControlCommands,
 * writing each answer with WriteLine. Feed cuts and queues lines, RunQueued executes until a
 * command returns a wait, and Evaluate later ends that wait and resumes the queue, so answers keep
 * command order.
 */
#include "control_session.h"

namespace zelsim {

ControlSession::ControlSession(ControlCommands& commands, std::function<void()> onExit)
    : commands_(commands), onExit_(std::move(onExit)) {}

void ControlSession::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      if (overlong_) {
        TakeLine(std::nullopt);
      } else {
        // Drops a carriage return so CRLF lines read like LF ones.
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        TakeLine(std::move(partial_));
      }
      partial_.clear();
      overlong_ = false;
    } else if (partial_.size() >= kMaxLineLength) {
      overlong_ = true;
    } else {
      partial_.push_back(c);
    }
  }
  RunQueued();
}

void ControlSession::TakeLine(std::optional<std::string> line) {
  if (line && line->find_first_not_of(" \t") == std::string::npos) return;  // blank lines need no answer
  if (queued_.size() >= kMaxPendingLines) {
    WriteLine("error too many commands waiting");
    return;
  }
  queued_.push_back(std::move(line));
}

void ControlSession::Evaluate() {
  if (!wait_) return;
  std::optional<std::string> done = wait_->check();
  if (!done && ControlCommands::Clock::now() >= wait_->deadline)
    done = "error timeout after " + std::to_string(wait_->limit.count()) + " ms";
  if (!done) return;
  wait_.reset();
  WriteLine(*done);
  RunQueued();
}

void ControlSession::RunQueued() {
  // A nested call, as from onExit_, returns at once and leaves the outer loop to go on.
  if (running_) return;
  running_ = true;
  while (!wait_ && !queued_.empty()) {
    const std::optional<std::string> line = std::move(queued_.front());
    queued_.pop_front();
    if (!line) {
      WriteLine("error line too long");
      continue;
    }
    ControlCommands::Reply reply = commands_.Execute(*line, waitLimit_);
    for (const std::string& out : reply.lines) WriteLine(out);
    wait_ = std::move(reply.wait);
    if (reply.exit) {
      queued_.clear();
      onExit_();
      break;
    }
  }
  running_ = false;
}

}  // namespace zelsim

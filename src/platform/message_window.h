// Registered message numbers and message windows: a window is a thread with a
// message queue whose procedure handles every message on that thread (or on a
// sender standing in for it), one at a time, in the order they were queued.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// The number of a message name: every caller in the process gets the same
// number for the same name (letter case ignored), from 0xC000 to 0xFFFF.
// 0 when that range is used up.
unsigned RegisterMessage(const std::string& name);

class MessageWindow {
 public:
  using Procedure = std::function<LRESULT(unsigned message, WPARAM wParam, LPARAM lParam)>;

  // Starts the window's thread, which calls `procedure` for every message.
  // Messages may be sent or posted at once. nullptr when no thread can start.
  static std::shared_ptr<MessageWindow> Create(Procedure procedure);

  // Closes the window and waits for its thread (see Close).
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Queues the message and blocks until the procedure has returned; true and
  // `*result` set when it has. On the window's own thread the procedure is
  // called directly. A window may also let the sender make the call itself
  // when its thread is idle and nothing is queued, standing in for that thread
  // (IsWindowThread is true meanwhile); messages are still handled one at a
  // time and in order, and Close still waits for that call. False without
  // delivery when the window is closed, or is closed before the message is
  // taken, or when the calling thread is a WorkerThread that is asked to quit
  // before the message is taken (the message is then withdrawn, so a window
  // procedure may stop and wait for that thread without both waiting for each
  // other). Once the procedure has started on the message, Send waits for it
  // to return.
  bool Send(unsigned message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

  // Queues the message and returns at once. False when the window is closed.
  bool Post(unsigned message, WPARAM wParam, LPARAM lParam);

  // Ends the window: the message being handled finishes, messages still queued
  // are dropped (their senders return false), and nothing is delivered
  // afterwards. Waits for the thread to end unless called on it. Any thread,
  // any number of times.
  void Close();

  bool IsClosed() const;
  bool IsWindowThread() const;

 private:
  struct State;
  explicit MessageWindow(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;  // shared with the thread, which may outlive us
  std::mutex threadLock_;         // guards thread_; held while joining
  std::thread thread_;
};

// A window as the notifying side holds it. A handle stays valid after the
// window is closed: messages to a closed window are simply not delivered.
using WindowHandle = std::shared_ptr<MessageWindow>;

}  // namespace platform

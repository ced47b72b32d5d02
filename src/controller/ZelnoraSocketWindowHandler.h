// The receiving end of the controller's notifications, and the bridge thread
// that delivers them.
//
// CZelnoraSocketWindowHandler is the seven operations a receiver implements.
// CZelnoraBridge is the bridge thread: a message window that turns the seven
// registered controller messages into calls of those operations, one at a
// time. A receiver holds its bridge as its last member, so the bridge is
// closed (and no callback runs any more) before any other part of the
// receiver is destroyed.
#pragma once
#include <functional>

#include "platform/message_window.h"

class CZelnoraSocketWindowHandler {
 public:
  CZelnoraSocketWindowHandler() = default;
  virtual ~CZelnoraSocketWindowHandler() = default;
  CZelnoraSocketWindowHandler(const CZelnoraSocketWindowHandler&) = delete;
  CZelnoraSocketWindowHandler& operator=(const CZelnoraSocketWindowHandler&) = delete;

  // The callbacks, in this order; every argument is a 16-bit value.
  virtual void OnZLNEConnected(int code) = 0;
  virtual void OnZLNEClosed(int code) = 0;
  virtual void OnZLNEChangeSwitch(int connector, int switchNumber, int state) = 0;
  virtual void OnZLNEChangeEncoder(int connector, int encoder, int direction) = 0;
  virtual void OnZLNEChangeAnalog(int connector, int low, int high) = 0;
  virtual void OnZLNEChangePWM(int connector, int value) = 0;
  virtual void OnZLNEChangeState(int state) = 0;

  // The closed notification as it arrives, with the connection number of the
  // socket that posted it (CZelnoraSocket::GetConnectionNumber). A close is
  // posted, so it may arrive after that socket was replaced; the default hands
  // every close to OnZLNEClosed.
  virtual void OnZLNEClosedFrom(int code, unsigned connectionNumber);
};

class CZelnoraBridge {
 public:
  // Starts the bridge thread, which calls `handler` for every notification.
  explicit CZelnoraBridge(CZelnoraSocketWindowHandler& handler);
  // Close.
  ~CZelnoraBridge();
  CZelnoraBridge(const CZelnoraBridge&) = delete;
  CZelnoraBridge& operator=(const CZelnoraBridge&) = delete;

  // The bridge window, for CZelnoraSocketThread::Start. It accepts messages
  // as soon as the constructor has returned. Null when the bridge thread could
  // not be started (then nothing is ever delivered).
  platform::WindowHandle GetWindow() const { return window_; }

  // True on the bridge thread, or on a sender standing in for it: inside one
  // of the callbacks or a Run task.
  bool IsBridgeThread() const;

  // Runs `task` in the bridge's turn: after the notifications queued before
  // it and before those queued after it, never at the same time as a
  // callback. Blocks until it has run; true when it ran, false when the bridge
  // is closed or was never started (then it did not run). Any thread; on the
  // bridge thread it runs at once.
  bool Run(const std::function<void()>& task);

  // Ends the bridge thread: a callback that is running finishes first,
  // notifications still queued are dropped (their senders are released) and
  // no callback runs afterwards. Safe to call more than once; inside a
  // callback it only stops further deliveries.
  void Close();

 private:
  platform::LRESULT WindowProcedure(unsigned message, platform::WPARAM wParam, platform::LPARAM lParam);

  CZelnoraSocketWindowHandler& handler_;
  const unsigned connectedMessage_;
  const unsigned closedMessage_;
  const unsigned switchMessage_;
  const unsigned encoderMessage_;
  const unsigned analogMessage_;
  const unsigned pwmMessage_;
  const unsigned stateMessage_;
  const unsigned runMessage_;
  platform::WindowHandle window_;  // set in the constructor, never changed
};

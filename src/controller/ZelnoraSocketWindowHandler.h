// The receiving end of the controller's notifications. The constructor starts
// the bridge thread, a message window that turns the seven registered
// controller messages into calls of the seven operations below, one at a
// time, on that thread.
//
// A derived class must call CloseBridge() first thing in its destructor:
// otherwise a callback could run on the bridge thread while the derived part
// is already being destroyed.
#pragma once
#include "platform/message_window.h"

class CZelnoraSocketWindowHandler {
 public:
  CZelnoraSocketWindowHandler();
  // Closes the bridge (if the derived destructor has not) and waits for it.
  virtual ~CZelnoraSocketWindowHandler();
  CZelnoraSocketWindowHandler(const CZelnoraSocketWindowHandler&) = delete;
  CZelnoraSocketWindowHandler& operator=(const CZelnoraSocketWindowHandler&) = delete;

  // The bridge window, for CZelnoraSocketThread::Start. It accepts messages
  // as soon as the constructor has returned. Null when the bridge thread could
  // not be started (then nothing is ever delivered).
  platform::WindowHandle GetWindow() const { return window_; }

  // True on the bridge thread, that is inside one of the callbacks.
  bool IsBridgeThread() const;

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

 protected:
  // Ends the bridge thread: a callback that is running finishes first,
  // notifications still queued are dropped (their senders are released) and
  // no callback runs afterwards. Call it before the derived part is torn
  // down. Safe to call more than once; inside a callback it only stops
  // further deliveries.
  void CloseBridge();

 private:
  platform::LRESULT WindowProcedure(unsigned message, platform::WPARAM wParam, platform::LPARAM lParam);

  const unsigned connectedMessage_;
  const unsigned closedMessage_;
  const unsigned switchMessage_;
  const unsigned encoderMessage_;
  const unsigned analogMessage_;
  const unsigned pwmMessage_;
  const unsigned stateMessage_;
  platform::WindowHandle window_;  // set in the constructor, never changed
};

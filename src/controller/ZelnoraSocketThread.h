// The thread that owns the controller connection: it makes the socket when it
// starts, delivers the socket's events in its loop, and closes and destroys
// the socket itself when it is asked to quit.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>

#include "controller/ZelnoraSocket.h"
#include "platform/message_window.h"
#include "platform/worker_thread.h"

class CZelnoraSocketThread : public platform::WorkerThread {
 public:
  // Creates the thread object, starts the thread with `notifyWindow` and waits
  // until it has made its socket. nullptr when the thread cannot start; a
  // thread whose socket could not be made is returned (GetSocket is null, or
  // every Connect and Send fails with the platform's error).
  static std::unique_ptr<CZelnoraSocketThread> Start(platform::WindowHandle notifyWindow);

  CZelnoraSocketThread();
  // Stops the thread if it still runs.
  ~CZelnoraSocketThread() override;

  // Before CreateThread: the window the socket and its boards notify.
  void SetNotifyWindow(platform::WindowHandle notifyWindow);

  // Blocks until the thread has made its socket (or failed to).
  void WaitUntilReady();

  // The socket, valid until the thread is stopped; null before the thread is
  // ready, when it could not be made, and after the thread ended.
  CZelnoraSocket* GetSocket() const;

  // Asks the loop to quit and waits for the thread: the socket is closed and
  // destroyed on the thread. A notification the socket thread is still
  // waiting to hand over is abandoned, so this may be called from a bridge
  // callback. Returns the exit code. Not from the socket thread itself.
  int Stop();

 protected:
  bool InitInstance() override;
  int ExitInstance() override;

 private:
  platform::WindowHandle notifyWindow_;  // set before the thread starts

  mutable std::mutex lock_;  // guards socket_ and ready_
  std::condition_variable readyEvent_;
  bool ready_ = false;
  std::unique_ptr<CZelnoraSocket> socket_;
};

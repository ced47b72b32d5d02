/*
 * Runs the controller socket's whole life on one worker thread. Start launches the thread and
 * blocks until InitInstance has made the socket and set ready_. GetSocket hands the socket out
 * under lock_, and Stop posts quit so that ExitInstance closes and destroys the socket on that
 * same thread.
 */
#include "controller/ZelnoraSocketThread.h"

std::unique_ptr<CZelnoraSocketThread> CZelnoraSocketThread::Start(platform::WindowHandle notifyWindow) {
  auto thread = std::make_unique<CZelnoraSocketThread>();
  // The window is set before CreateThread because InitInstance reads notifyWindow_ on the new
  // thread without taking the lock.
  thread->SetNotifyWindow(std::move(notifyWindow));
  if (!thread->CreateThread()) return nullptr;
  thread->WaitUntilReady();
  return thread;
}

CZelnoraSocketThread::CZelnoraSocketThread() = default;

CZelnoraSocketThread::~CZelnoraSocketThread() { Stop(); }

void CZelnoraSocketThread::SetNotifyWindow(platform::WindowHandle notifyWindow) {
  notifyWindow_ = std::move(notifyWindow);
}

void CZelnoraSocketThread::WaitUntilReady() {
  std::unique_lock<std::mutex> guard(lock_);
  readyEvent_.wait(guard, [this] { return ready_; });
}

CZelnoraSocket* CZelnoraSocketThread::GetSocket() const {
  std::lock_guard<std::mutex> guard(lock_);
  return socket_.get();
}

int CZelnoraSocketThread::Stop() {
  PostQuit();
  return Wait();
}

bool CZelnoraSocketThread::InitInstance() {
  auto socket = std::make_unique<CZelnoraSocket>(notifyWindow_);
  // On failure every Connect and Send reports the error.
  static_cast<void>(socket->Create());
  std::lock_guard<std::mutex> guard(lock_);
  socket_ = std::move(socket);
  ready_ = true;
  readyEvent_.notify_all();
  return true;  // the loop runs whatever happened
}

int CZelnoraSocketThread::ExitInstance() {
  std::unique_ptr<CZelnoraSocket> socket;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The socket is taken out under the lock and closed outside it, so GetSocket returns null from
    // here on and Close runs without lock_ held.
    socket = std::move(socket_);
  }
  if (socket) socket->Close();
  socket.reset();
  return platform::WorkerThread::ExitInstance();
}

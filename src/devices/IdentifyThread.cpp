#include "devices/IdentifyThread.h"

#include <utility>

CIdentifyThread::~CIdentifyThread() { Stop(); }

bool CIdentifyThread::Start(std::function<void()> body) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (running) return false;
  }
  if (thread.joinable()) thread.join();  // a body that was stopped before
  {
    std::lock_guard<std::mutex> guard(lock);
    running = true;
  }
  thread = std::thread(std::move(body));
  return true;
}

void CIdentifyThread::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    running = false;
    wake.notify_all();
  }
  if (thread.joinable()) thread.join();
}

bool CIdentifyThread::IsRunning() const {
  std::lock_guard<std::mutex> guard(lock);
  return running;
}

bool CIdentifyThread::WaitStep(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> guard(lock);
  wake.wait_for(guard, period, [this] { return !running; });
  return running;
}

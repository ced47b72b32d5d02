// Message windows are hidden message-only windows that take the platform's
// own registered messages; worker threads run a message loop that dispatches
// to windows made on them.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "controller/ZelnoraMessageNames.h"
#include "platform/message_window.h"
#include "platform/worker_thread.h"

#include <windows.h>

namespace {

TEST(Win32MessageWindow, NumbersAreTheRegisteredWindowMessages) {
  const unsigned number = platform::RegisterMessage(zelnora::message_names::kSocketClosed);
  EXPECT_EQ(number, ::RegisterWindowMessageA(zelnora::message_names::kSocketClosed));
  EXPECT_EQ(number, ::RegisterWindowMessageA("czelnoraethernetsocket:socketclosed"));
}

TEST(Win32MessageWindow, IsAMessageOnlyWindowThatTakesPostedMessages) {
  const unsigned number = platform::RegisterMessage("ZelnoraTest:Win32Posted");
  std::promise<std::pair<WPARAM, LPARAM>> received;
  std::atomic<DWORD> handlerThread{0};
  auto window = platform::MessageWindow::Create([&](unsigned message, platform::WPARAM w, platform::LPARAM l) {
    if (message == number) {
      handlerThread = ::GetCurrentThreadId();
      received.set_value({w, l});
    }
    return platform::LRESULT{0};
  });
  ASSERT_NE(window, nullptr);
  HWND found = ::FindWindowExA(HWND_MESSAGE, nullptr, "ZelnoraMessageWindow", nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(::GetParent(found), nullptr);  // no visible parent
  EXPECT_FALSE(::IsWindowVisible(found));
  // Posted by the platform itself, not through our class.
  ASSERT_TRUE(::PostMessageA(found, number, 7, 9));
  auto answer = received.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), (std::pair<WPARAM, LPARAM>{7, 9}));
  EXPECT_NE(handlerThread.load(), ::GetCurrentThreadId());
  window->Close();
  EXPECT_FALSE(::IsWindow(found));
}

// A worker thread whose InitInstance makes a window on it.
class WindowOwner : public platform::WorkerThread {
 public:
  HWND window = nullptr;
  std::atomic<int> timerTicks{0};

 protected:
  bool InitInstance() override {
    window = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    made.set_value(window != nullptr);
    return true;
  }
  int ExitInstance() override {
    if (window != nullptr) ::DestroyWindow(window);
    return 7;
  }

 public:
  std::promise<bool> made;
};

TEST(Win32WorkerThread, ItsLoopDispatchesToItsWindowsAndRunsTasks) {
  WindowOwner worker;
  auto made = worker.made.get_future();
  ASSERT_TRUE(worker.CreateThread());
  ASSERT_TRUE(made.get());
  // A window message from another thread reaches the window on the worker.
  const LRESULT text = ::SendMessageA(worker.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("dispatched"));
  EXPECT_TRUE(text);
  char title[32] = {};
  ::GetWindowTextA(worker.window, title, sizeof title);
  EXPECT_STREQ(title, "dispatched");

  std::promise<DWORD> ran;
  ASSERT_TRUE(worker.Post([&] { ran.set_value(::GetCurrentThreadId()); }));
  auto thread = ran.get_future();
  ASSERT_EQ(thread.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(thread.get(), ::GetCurrentThreadId());
  worker.PostQuit();
  EXPECT_EQ(worker.Wait(), 7);
  EXPECT_FALSE(worker.Post([] {}));
}

}  // namespace

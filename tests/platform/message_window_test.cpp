#include "platform/message_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/condition_waiter.h"
#include "platform/worker_thread.h"

namespace {

using platform::LPARAM;
using platform::LRESULT;
using platform::MessageWindow;
using platform::WPARAM;

TEST(RegisterMessage, SameNumberForTheSameNameFromEveryThread) {
  const unsigned first = platform::RegisterMessage("ZelnoraTest:One");
  EXPECT_GE(first, 0xC000u);
  EXPECT_LE(first, 0xFFFFu);
  EXPECT_EQ(platform::RegisterMessage("zelnoratest:ONE"), first);
  EXPECT_NE(platform::RegisterMessage("ZelnoraTest:Two"), first);

  std::vector<unsigned> numbers(8);
  std::vector<std::thread> threads;
  for (unsigned& number : numbers) {
    threads.emplace_back([&number] { number = platform::RegisterMessage("ZelnoraTest:Shared"); });
  }
  for (std::thread& t : threads) t.join();
  for (unsigned number : numbers) EXPECT_EQ(number, numbers[0]);
}

// A window that records what it handled and can hold one message until released.
struct RecordingWindow {
  static constexpr unsigned kHold = 0xC100;

  RecordingWindow() {
    window = MessageWindow::Create([this](unsigned message, WPARAM w, LPARAM l) -> LRESULT {
      waiter.Update([&] {
        handled.push_back(message);
        onWindowThread.push_back(window->IsWindowThread());
      });
      if (message == kHold) waiter.WaitFor([&] { return released; });
      return static_cast<LRESULT>(w) + l;
    });
  }
  void Release() {
    waiter.Update([&] { released = true; });
  }
  bool Handled(unsigned message) {
    return waiter.Read([&] {
      for (unsigned m : handled)
        if (m == message) return true;
      return false;
    });
  }

  ConditionWaiter waiter;
  std::vector<unsigned> handled;
  std::vector<bool> onWindowThread;
  bool released = false;
  std::shared_ptr<MessageWindow> window;
};

TEST(MessageWindow, SendWaitsForTheResultAndPostDoesNotWait) {
  RecordingWindow w;
  ASSERT_NE(w.window, nullptr);
  EXPECT_TRUE(w.window->Post(RecordingWindow::kHold, 0, 0));  // holds the window
  EXPECT_TRUE(w.window->Post(0xC001, 0, 0));
  EXPECT_FALSE(w.window->IsWindowThread());

  LRESULT result = 0;
  bool sent = false;
  std::thread sender([&] { sent = w.window->Send(0xC002, 40, 2, &result); });
  ASSERT_TRUE(w.waiter.WaitFor([&] { return !w.handled.empty(); }));
  w.Release();
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(w.handled, (std::vector<unsigned>{RecordingWindow::kHold, 0xC001, 0xC002}));
  EXPECT_EQ(w.onWindowThread, (std::vector<bool>{true, true, true}));
}

TEST(MessageWindow, SendOnTheWindowThreadCallsTheProcedureDirectly) {
  std::shared_ptr<MessageWindow> window;
  ConditionWaiter waiter;
  LRESULT inner = 0;
  window = MessageWindow::Create([&](unsigned message, WPARAM, LPARAM) -> LRESULT {
    if (message == 0xC001) {
      LRESULT r = 0;
      window->Send(0xC002, 0, 0, &r);  // would wait for itself if queued
      waiter.Update([&] { inner = r; });
      return 1;
    }
    return 5;
  });
  LRESULT outer = 0;
  ASSERT_TRUE(window->Send(0xC001, 0, 0, &outer));
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(waiter.Read([&] { return inner; }), 5);
}

TEST(MessageWindow, CloseDropsQueuedMessagesAndReleasesTheirSenders) {
  RecordingWindow w;
  w.window->Post(RecordingWindow::kHold, 0, 0);
  ASSERT_TRUE(w.waiter.WaitFor([&] { return !w.handled.empty(); }));
  bool sent = true;
  std::thread sender([&] { sent = w.window->Send(0xC003, 0, 0); });
  w.window->Post(0xC004, 0, 0);
  std::thread closer([&] { w.window->Close(); });
  while (!w.window->IsClosed()) std::this_thread::yield();
  w.Release();
  closer.join();
  sender.join();
  EXPECT_FALSE(sent);
  EXPECT_FALSE(w.Handled(0xC003));
  EXPECT_FALSE(w.Handled(0xC004));
  EXPECT_FALSE(w.window->Send(0xC005, 0, 0));
  EXPECT_FALSE(w.window->Post(0xC005, 0, 0));
  w.window->Close();  // again: nothing happens
}

// A window whose first message waits for Release, recording which thread
// handled each message.
struct ThreadRecordingWindow {
  static constexpr unsigned kHold = 0xC030;

  ThreadRecordingWindow() {
    window = MessageWindow::Create([this](unsigned message, WPARAM, LPARAM) -> LRESULT {
      waiter.Update([&] { handled.emplace_back(message, std::this_thread::get_id()); });
      if (message == kHold) waiter.WaitFor([&] { return released; });
      return 0;
    });
  }
  void Release() {
    waiter.Update([&] { released = true; });
  }
  std::size_t HandledCount() {
    return waiter.Read([&] { return handled.size(); });
  }

  ConditionWaiter waiter;
  std::vector<std::pair<unsigned, std::thread::id>> handled;
  bool released = false;
  std::shared_ptr<MessageWindow> window;
};

// Whichever thread makes a call, the window handles one message at a time and
// in the order they came, and what comes during a call waits for it.
TEST(MessageWindow, MessagesDuringASentCallWaitForItAndKeepTheirOrder) {
  ThreadRecordingWindow w;
  std::thread::id firstSender;
  std::thread first([&] {
    firstSender = std::this_thread::get_id();
    w.window->Send(ThreadRecordingWindow::kHold, 0, 0);
  });
  ASSERT_TRUE(w.waiter.WaitFor([&] { return !w.handled.empty(); }));
  EXPECT_TRUE(w.window->Post(0xC031, 0, 0));
  bool sent = false;
  std::thread second([&] { sent = w.window->Send(0xC032, 0, 0); });
  EXPECT_FALSE(w.waiter.WaitFor([&] { return w.handled.size() > 1; }, std::chrono::milliseconds(100)));
  w.Release();
  first.join();
  second.join();
  EXPECT_TRUE(sent);
  ASSERT_EQ(w.HandledCount(), 3u);
  EXPECT_EQ(w.handled[0].first, ThreadRecordingWindow::kHold);
  EXPECT_EQ(w.handled[1].first, 0xC031u);
  EXPECT_EQ(w.handled[2].first, 0xC032u);
#ifndef _WIN32
  // Here an idle window lets its sender make the call, which saves waking
  // the window's thread; what was queued meanwhile is the thread's own.
  EXPECT_EQ(w.handled[0].second, firstSender);
  EXPECT_NE(w.handled[1].second, firstSender);
  EXPECT_EQ(w.handled[1].second, w.handled[2].second);
#endif
}

TEST(MessageWindow, CloseWaitsForTheCallInProgress) {
  ThreadRecordingWindow w;
  std::thread sender([&] { w.window->Send(ThreadRecordingWindow::kHold, 0, 0); });
  ASSERT_TRUE(w.waiter.WaitFor([&] { return !w.handled.empty(); }));
  bool closeReturned = false;
  std::thread closer([&] {
    w.window->Close();
    w.waiter.Update([&] { closeReturned = true; });
  });
  EXPECT_FALSE(w.waiter.WaitFor([&] { return closeReturned; }, std::chrono::milliseconds(100)));
  w.Release();
  closer.join();
  sender.join();
  EXPECT_TRUE(closeReturned);
  EXPECT_FALSE(w.window->Send(0xC033, 0, 0));
}

// The deadlock the bridge must avoid: a window procedure stops a worker
// thread that is itself waiting in Send for that window.
TEST(MessageWindow, QuitRequestWithdrawsAWaitingSend) {
  constexpr unsigned kPing = 0xC010;
  constexpr unsigned kStop = 0xC011;
  platform::WorkerThread worker;
  ConditionWaiter waiter;
  int pingsAfterStop = 0;
  bool stopping = false;
  bool stopped = false;
  bool lastSendResult = true;

  auto window = MessageWindow::Create([&](unsigned message, WPARAM, LPARAM) -> LRESULT {
    if (message == kPing) {
      waiter.Update([&] { pingsAfterStop += stopping ? 1 : 0; });
    } else if (message == kStop) {
      waiter.Update([&] { stopping = true; });
      worker.PostQuit();
      worker.Wait();
      waiter.Update([&] { stopped = true; });
    }
    return 0;
  });
  worker.Post([&] {
    bool delivered = true;
    int pings = 0;
    while (delivered) {
      delivered = window->Send(kPing, 0, 0);
      if (++pings == 3) window->Post(kStop, 0, 0);
    }
    waiter.Update([&] { lastSendResult = delivered; });
  });
  ASSERT_TRUE(worker.CreateThread());
  ASSERT_TRUE(waiter.WaitFor([&] { return stopped; }));
  EXPECT_FALSE(lastSendResult);
  EXPECT_EQ(waiter.Read([&] { return pingsAfterStop; }), 0);
}

TEST(MessageWindow, QuitRequestWaitsForAProcedureThatAlreadyRuns) {
  platform::WorkerThread worker;
  RecordingWindow w;
  bool finishedWhenSendReturned = false;
  bool sent = false;
  worker.Post([&] {
    const bool result = w.window->Send(RecordingWindow::kHold, 0, 0);
    const bool finished = w.waiter.Read([&] { return w.released; });
    w.waiter.Update([&] {
      sent = result;
      finishedWhenSendReturned = finished;
    });
  });
  ASSERT_TRUE(worker.CreateThread());
  ASSERT_TRUE(w.waiter.WaitFor([&] { return !w.handled.empty(); }));
  worker.PostQuit();
  w.Release();
  worker.Wait();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(finishedWhenSendReturned);
}

// A quit request that lands while the sender wakes for it, over and over
// (on Windows this once lost a wake-up in the library's stop_token and left
// the sender asleep for good). The rounds run on a thread of their own, so a
// hang fails the test instead of stopping the suite.
TEST(MessageWindow, QuitRequestRacingTheSendersWakeUpNeverHangs) {
  constexpr int kRounds = 1000;
  constexpr unsigned kHold = 0xC020;
  struct Shared {
    ConditionWaiter waiter;
    bool released = false;
    int rounds = 0;
    int delivered = 0;
  };
  auto shared = std::make_shared<Shared>();
  // Busy with its first message until the end, so every later send stays queued.
  auto busy = MessageWindow::Create([shared](unsigned message, WPARAM, LPARAM) -> LRESULT {
    if (message == kHold) shared->waiter.WaitFor([&] { return shared->released; }, std::chrono::hours(1));
    return 0;
  });
  ASSERT_TRUE(busy);
  ASSERT_TRUE(busy->Post(kHold, 0, 0));
  std::thread([shared, busy] {
    for (int round = 0; round < kRounds; ++round) {
      platform::WorkerThread worker;
      ConditionWaiter sending;
      bool started = false;
      bool sent = false;
      worker.Post([&] {
        sending.Update([&] { started = true; });
        const bool result = busy->Send(0xC021, 0, 0);
        sending.Update([&] { sent = result; });
      });
      if (!worker.CreateThread() || !sending.WaitFor([&] { return started; })) return;
      worker.PostQuit();
      worker.Wait();
      const bool delivered = sending.Read([&] { return sent; });
      shared->waiter.Update([&] {
        ++shared->rounds;
        shared->delivered += delivered ? 1 : 0;
      });
    }
  }).detach();
  const bool allRounds = shared->waiter.WaitFor([&] { return shared->rounds == kRounds; }, std::chrono::seconds(120));
  const auto [rounds, delivered] = shared->waiter.Read([&] { return std::pair(shared->rounds, shared->delivered); });
  EXPECT_TRUE(allRounds) << "a sender was still asleep after " << rounds << " rounds";
  EXPECT_EQ(delivered, 0);
  if (!allRounds) return;  // the window stays busy: the stuck sender still refers to it
  shared->waiter.Update([&] { shared->released = true; });
  busy->Close();
}

TEST(MessageWindow, DestroyingTheLastHandleOnTheWindowThreadIsSafe) {
  // Shared with the window's thread, which may still be ending after the test.
  auto waiter = std::make_shared<ConditionWaiter>();
  auto done = std::make_shared<bool>(false);
  auto window = std::make_shared<std::shared_ptr<MessageWindow>>();
  *window = MessageWindow::Create([window, waiter, done](unsigned, WPARAM, LPARAM) -> LRESULT {
    window->reset();  // the window's own thread lets go of it
    waiter->Update([&] { *done = true; });
    return 0;
  });
  std::shared_ptr<MessageWindow> keep = *window;
  keep->Post(0xC001, 0, 0);
  keep.reset();
  ASSERT_TRUE(waiter->WaitFor([&] { return *done; }));
}

}  // namespace

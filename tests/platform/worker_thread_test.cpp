#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/condition_waiter.h"

namespace {

// Records where and in which order its parts ran.
class RecordingThread : public platform::WorkerThread {
 public:
  explicit RecordingThread(bool initResult = true, bool quitInInit = false)
      : initResult_(initResult), quitInInit_(quitInInit) {}
  ~RecordingThread() override {
    PostQuit();
    Wait();
  }

  void Note(const std::string& step) {
    waiter.Update([&] {
      steps.push_back(step);
      onThread.push_back(std::this_thread::get_id() == threadId);
      isCurrent.push_back(Current() == this);
    });
  }

  ConditionWaiter waiter;
  std::thread::id threadId;
  std::vector<std::string> steps;
  std::vector<bool> onThread;
  std::vector<bool> isCurrent;

 protected:
  bool InitInstance() override {
    waiter.Update([&] { threadId = std::this_thread::get_id(); });
    Note("init");
    if (quitInInit_) PostQuit();
    return initResult_;
  }
  int ExitInstance() override {
    Note("exit");
    return 7;
  }

 private:
  const bool initResult_;
  const bool quitInInit_;
};

TEST(WorkerThread, RunsInitTasksAndExitOnItsOwnThreadInOrder) {
  RecordingThread thread;
  ASSERT_TRUE(thread.CreateThread());
  EXPECT_FALSE(thread.CreateThread());
  thread.Post([&] { thread.Note("task 1"); });
  thread.Post([&] { thread.Note("task 2"); });
  ASSERT_TRUE(thread.waiter.WaitFor([&] { return thread.steps.size() == 3; }));
  EXPECT_EQ(platform::WorkerThread::Current(), nullptr);
  thread.PostQuit();
  EXPECT_EQ(thread.Wait(), 7);
  EXPECT_EQ(thread.steps, (std::vector<std::string>{"init", "task 1", "task 2", "exit"}));
  EXPECT_EQ(thread.onThread, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(thread.isCurrent, (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(thread.Post([] {}));
}

TEST(WorkerThread, QuitFromATaskSkipsLaterTasks) {
  RecordingThread thread;
  thread.Post([&] {
    thread.Note("task 1");
    thread.PostQuit();
    thread.Post([&] { thread.Note("too late"); });
  });
  thread.Post([&] { thread.Note("task 2"); });
  ASSERT_TRUE(thread.CreateThread());
  EXPECT_EQ(thread.Wait(), 7);
  EXPECT_EQ(thread.steps, (std::vector<std::string>{"init", "task 1", "exit"}));
}

TEST(WorkerThread, LoopDoesNotRunAfterQuitInInitOrFailedInit) {
  for (const auto& [initResult, quitInInit] : {std::pair{true, true}, std::pair{false, false}}) {
    RecordingThread thread(initResult, quitInInit);
    thread.Post([&] { thread.Note("task"); });
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_EQ(thread.Wait(), 7);
    EXPECT_EQ(thread.steps, (std::vector<std::string>{"init", "exit"}));
  }
}

TEST(WorkerThread, QuitSignalBelongsToTheWorkerThread) {
  EXPECT_EQ(platform::ThisThreadQuitSignal(), nullptr);
  RecordingThread thread;
  ConditionWaiter signals;
  bool before = true;
  bool after = false;
  thread.Post([&] {
    const auto signal = platform::ThisThreadQuitSignal();
    const bool requestedBefore = signal->IsRequested();
    thread.PostQuit();
    signals.Update([&] {
      before = requestedBefore;
      after = signal->IsRequested();
    });
  });
  ASSERT_TRUE(thread.CreateThread());
  thread.Wait();
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_TRUE(thread.IsQuitRequested());
}

TEST(QuitSignal, WakesWhoIsSubscribedWhenTheRequestComes) {
  auto signal = std::make_shared<platform::QuitSignal>();
  int kept = 0;
  int dropped = 0;
  int late = 0;
  const auto keep = platform::QuitSignal::Subscribe(signal, [&] { ++kept; });
  {
    const auto gone = platform::QuitSignal::Subscribe(signal, [&] { ++dropped; });
  }
  EXPECT_FALSE(signal->IsRequested());
  signal->Request();
  signal->Request();  // once only
  const auto after = platform::QuitSignal::Subscribe(signal, [&] { ++late; });
  EXPECT_TRUE(signal->IsRequested());
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(late, 0);  // the subscriber looks at IsRequested itself
}

// Timed tasks run in the order of their times, never before it, and tasks
// posted meanwhile do not wait for them.
TEST(WorkerThread, TimedTasksRunWhenDueWithoutHoldingUpOthers) {
  using Clock = std::chrono::steady_clock;
  using namespace std::chrono_literals;
  RecordingThread thread;
  ASSERT_TRUE(thread.CreateThread());
  const Clock::time_point start = Clock::now();
  ConditionWaiter times;
  std::vector<Clock::time_point> ran(3);
  auto at = [&](int index, Clock::duration after) {
    EXPECT_TRUE(thread.PostAt(start + after, [&, index] {
      thread.Note("timed " + std::to_string(index));
      times.Update([&] { ran[static_cast<std::size_t>(index)] = Clock::now(); });
    }));
  };
  at(2, 60ms);
  at(0, 20ms);
  at(1, 40ms);
  thread.Post([&] { thread.Note("now"); });
  ASSERT_TRUE(thread.waiter.WaitFor([&] { return thread.steps.size() == 5; }));
  EXPECT_EQ(thread.steps, (std::vector<std::string>{"init", "now", "timed 0", "timed 1", "timed 2"}));
  // Each task notes its step before it stamps its time.
  ASSERT_TRUE(times.WaitFor([&] { return ran[2] != Clock::time_point{}; }));
  times.Read([&] {
    for (int index = 0; index < 3; ++index) EXPECT_GE(ran[static_cast<std::size_t>(index)] - start, (index + 1) * 20ms);
  });
  EXPECT_EQ(thread.onThread, (std::vector<bool>(5, true)));

  // A task still waiting when the loop ends is dropped; none is taken after.
  EXPECT_TRUE(thread.PostAt(Clock::now() + 1h, [&] { thread.Note("never"); }));
  thread.PostQuit();
  EXPECT_EQ(thread.Wait(), 7);
  EXPECT_EQ(thread.steps.back(), "exit");
  EXPECT_FALSE(thread.PostAt(Clock::now(), [] {}));
}

TEST(WorkerThread, WaitOnItsOwnThreadDoesNotBlock) {
  RecordingThread thread;
  ConditionWaiter result;
  int waited = 0;
  thread.Post([&] {
    const int code = thread.Wait();
    result.Update([&] { waited = code; });
    thread.PostQuit();
  });
  ASSERT_TRUE(thread.CreateThread());
  EXPECT_EQ(thread.Wait(), 7);
  EXPECT_EQ(waited, -1);
}

}  // namespace

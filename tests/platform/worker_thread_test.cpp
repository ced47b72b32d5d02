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

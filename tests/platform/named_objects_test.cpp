#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "test_support/temp_dir.h"

namespace {

class NamedObjectsTest : public ::testing::Test {
 protected:
  NamedObjectsTest() { ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); }
  ~NamedObjectsTest() override { ::unsetenv("XDG_RUNTIME_DIR"); }
  test_support::TempDir dir;
};

TEST_F(NamedObjectsTest, MutexIsExclusiveAndReleasedWithItsOwner) {
  EXPECT_FALSE(platform::NamedMutex::Exists("{m}"));
  auto owner = platform::NamedMutex::Create("{m}");
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(platform::NamedMutex::Exists("{m}"));
  EXPECT_EQ(platform::NamedMutex::Create("{m}"), nullptr);
  owner.reset();
  EXPECT_FALSE(platform::NamedMutex::Exists("{m}"));
}

TEST_F(NamedObjectsTest, MutexOfADeadProcessDoesNotBlock) {
  pid_t child = ::fork();
  if (child == 0) {
    auto held = platform::NamedMutex::Create("{crash}");
    ::_exit(held ? 0 : 1);  // dies without releasing
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(platform::NamedMutex::Exists("{crash}"));
  EXPECT_NE(platform::NamedMutex::Create("{crash}"), nullptr);
}

TEST_F(NamedObjectsTest, EventIsSharedByNameAndManualReset) {
  auto a = platform::NamedEvent::OpenOrCreate("{e}");
  auto b = platform::NamedEvent::OpenOrCreate("{e}");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(b->Wait(0));
  std::thread setter([&] { a->Set(); });
  EXPECT_TRUE(b->Wait(10000));
  setter.join();
  EXPECT_TRUE(b->Wait(0));  // stays set until reset
  b->Reset();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(a->Wait(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

TEST_F(NamedObjectsTest, EventLivesOnlyWhileSomeoneHoldsIt) {
  auto a = platform::NamedEvent::OpenOrCreate("{life}");
  ASSERT_TRUE(a);
  a->Set();
  auto b = platform::NamedEvent::OpenOrCreate("{life}");
  EXPECT_TRUE(b->Wait(0));  // still held by a: the signal stays
  a.reset();
  b.reset();
  auto c = platform::NamedEvent::OpenOrCreate("{life}");
  EXPECT_FALSE(c->Wait(0));  // a quit left by a finished run does not end the next one
}

TEST_F(NamedObjectsTest, AnotherProcessCanSetTheEvent) {
  auto event = platform::NamedEvent::OpenOrCreate("{x}");
  ASSERT_TRUE(event);
  pid_t child = ::fork();
  if (child == 0) {
    auto other = platform::NamedEvent::OpenOrCreate("{x}");
    if (other) other->Set();
    ::_exit(0);
  }
  EXPECT_TRUE(event->Wait(10000));
  ::waitpid(child, nullptr, 0);
}

TEST_F(NamedObjectsTest, TerminationSignalSetsTheEvent) {
  auto event = platform::NamedEvent::OpenOrCreate("{sig}");
  ASSERT_TRUE(event);
  platform::NamedEvent::SetOnTerminationSignal(event.get());
  ::raise(SIGTERM);
  EXPECT_TRUE(event->Wait(0));
  EXPECT_TRUE(platform::NamedEvent::TerminationRequested());
  platform::NamedEvent::SetOnTerminationSignal(nullptr);
}

}  // namespace

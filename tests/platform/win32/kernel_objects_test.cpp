// The named mutex and the quit event are kernel objects that any Windows
// program finds by name.
#include <gtest/gtest.h>

#include "platform/named_event.h"
#include "platform/named_mutex.h"

#include <windows.h>

namespace {

constexpr char kMutexName[] = "{0E4B8C61-3F2A-4D7B-9A15-6C2E8F4B1D30}";
constexpr char kEventName[] = "{5A7D2E90-1C4B-4F63-8E2A-9B0D7C3F6E18}";

TEST(Win32NamedMutex, IsAKernelMutexOfThatName) {
  EXPECT_FALSE(platform::NamedMutex::Exists(kMutexName));
  auto owner = platform::NamedMutex::Create(kMutexName);
  ASSERT_NE(owner, nullptr);
  HANDLE opened = ::OpenMutexA(SYNCHRONIZE, FALSE, kMutexName);
  ASSERT_NE(opened, nullptr);
  ::CloseHandle(opened);
  owner.reset();
  EXPECT_EQ(::OpenMutexA(SYNCHRONIZE, FALSE, kMutexName), nullptr);
}

TEST(Win32NamedMutex, AMutexMadeElsewhereCountsAndBlocksCreation) {
  HANDLE other = ::CreateMutexA(nullptr, TRUE, kMutexName);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(platform::NamedMutex::Exists(kMutexName));
  EXPECT_EQ(platform::NamedMutex::Create(kMutexName), nullptr);
  ::ReleaseMutex(other);
  ::CloseHandle(other);
  EXPECT_FALSE(platform::NamedMutex::Exists(kMutexName));
}

TEST(Win32NamedEvent, IsAManualResetKernelEventThatOthersSet) {
  auto event = platform::NamedEvent::OpenOrCreate(kEventName);
  ASSERT_NE(event, nullptr);
  HANDLE other = ::OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kEventName);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(event->Wait(0));
  ::SetEvent(other);
  EXPECT_TRUE(event->Wait(0));
  EXPECT_TRUE(event->Wait(0));  // manual reset: stays set
  EXPECT_EQ(::WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  event->Reset();
  EXPECT_EQ(::WaitForSingleObject(other, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  event->Set();
  EXPECT_EQ(::WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  ::CloseHandle(other);
}

TEST(Win32NamedEvent, InterruptWakesOneWaitWithoutSettingTheEvent) {
  using Result = platform::NamedEvent::WaitResult;
  auto event = platform::NamedEvent::OpenOrCreate(kEventName);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->WaitOrInterrupt(0), Result::kTimedOut);
  event->Interrupt();
  EXPECT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever), Result::kInterrupted);
  EXPECT_EQ(event->WaitOrInterrupt(20), Result::kTimedOut);
  EXPECT_FALSE(event->Wait(0));
  event->Interrupt();
  event->Set();
  EXPECT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever), Result::kSignalled);
  event->Reset();
}

TEST(Win32NamedEvent, OpensTheEventAnotherProgramCreated) {
  HANDLE made = ::CreateEventA(nullptr, TRUE, TRUE, kEventName);  // already set
  ASSERT_NE(made, nullptr);
  auto event = platform::NamedEvent::OpenOrCreate(kEventName);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(event->Wait(0));
  ::CloseHandle(made);
}

}  // namespace

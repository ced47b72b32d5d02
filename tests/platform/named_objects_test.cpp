/*
 * Tests the named mutex, the named event, the socket wait and the choice of runtime folder on a
 * POSIX system. Each fixture points $XDG_RUNTIME_DIR, or $TMPDIR, at a fresh temporary folder
 * before the test body runs, so every object made by name lands in that folder and is gone when
 * the test ends. `fork` lets a second process take part, `raise(SIGTERM)` drives the termination
 * hook, and a `socketpair` stands in for the socket that `SocketWatch` watches.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/runtime_folder.h"
#include "platform/socket_wait.h"
#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

namespace {

class NamedObjectsTest : public ::testing::Test {
 protected:
  // The `1` overwrites whatever value the environment had, so names resolve under `dir` from the
  // first line of each test on.
  NamedObjectsTest() { ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); }
  // This unsets the variable rather than restoring any earlier value.
  ~NamedObjectsTest() override { ::unsetenv("XDG_RUNTIME_DIR"); }
  test_support::TempDir dir;
};

TEST_F(NamedObjectsTest, MutexIsExclusiveAndReleasedWithItsOwner) {
  // Before `Create`, the name is unknown; `Exists` shows whether some owner holds it.
  EXPECT_FALSE(platform::NamedMutex::Exists("{m}"));
  auto owner = platform::NamedMutex::Create("{m}");
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(platform::NamedMutex::Exists("{m}"));
  // A second `Create` while the name is held returns null at once instead of waiting for the
  // owner.
  EXPECT_EQ(platform::NamedMutex::Create("{m}"), nullptr);
  owner.reset();
  // Resetting the only owner frees the name.
  EXPECT_FALSE(platform::NamedMutex::Exists("{m}"));
}

TEST_F(NamedObjectsTest, MutexOfADeadProcessDoesNotBlock) {
  // The child takes the mutex and leaves through `_exit`, so no destructor releases it; the parent
  // then finds the name free.
  pid_t child = ::fork();
  if (child == 0) {
    auto held = platform::NamedMutex::Create("{crash}");
    ::_exit(held ? 0 : 1);  // dies without releasing
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // An exit status of 0 means the child really held the mutex; a status of 1 (failed `Create`)
  // would make the later checks prove nothing.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(platform::NamedMutex::Exists("{crash}"));
  EXPECT_NE(platform::NamedMutex::Create("{crash}"), nullptr);
}

TEST_F(NamedObjectsTest, EventIsSharedByNameAndManualReset) {
  auto a = platform::NamedEvent::OpenOrCreate("{e}");
  auto b = platform::NamedEvent::OpenOrCreate("{e}");
  ASSERT_TRUE(a && b);
  // A limit of 0 only polls the current state.
  EXPECT_FALSE(b->Wait(0));
  std::thread setter([&] { a->Set(); });
  // Ten seconds is far beyond the setter thread's need and only bounds a failure.
  EXPECT_TRUE(b->Wait(10000));
  setter.join();
  EXPECT_TRUE(b->Wait(0));  // stays set until reset
  b->Reset();
  // A wait on a reset event runs out its limit: a lower bound, which no slow
  // or loaded machine can break (the 5 ms below the limit allow for the two
  // clocks' rounding).
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(a->Wait(30));
  // This checks 25 ms, not 30, for the reason given above.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

// The dispatch loop sleeps on the quit event until it is set or the
// SimConnect library interrupts it: neither may be lost, whenever it comes.
TEST_F(NamedObjectsTest, InterruptWakesOneWaitWithoutSettingTheEvent) {
  using Result = platform::NamedEvent::WaitResult;
  auto event = platform::NamedEvent::OpenOrCreate("{i}");
  // Two handles to one name share one state, so a wait on one sees a `Set` through the other.
  auto other = platform::NamedEvent::OpenOrCreate("{i}");
  ASSERT_TRUE(event && other);
  // With nothing set or pending, a zero-limit wait times out.
  EXPECT_EQ(event->WaitOrInterrupt(0), Result::kTimedOut);

  event->Interrupt();  // before the wait: kept for it
  EXPECT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever), Result::kInterrupted);
  // The first wait used up the pending interrupt: one `Interrupt` wakes one wait, not every later
  // one.
  EXPECT_EQ(event->WaitOrInterrupt(20), Result::kTimedOut);
  // An interrupt never shows as a set event to other handles.
  EXPECT_FALSE(other->Wait(0));

  // This time the interrupt arrives while the wait may already sleep.
  std::thread interrupter([&] { event->Interrupt(); });
  EXPECT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever), Result::kInterrupted);
  interrupter.join();

  // A set event wins over a pending interrupt; a plain Wait ignores interrupts.
  event->Interrupt();
  other->Set();
  // Both are ready, and `kSignalled` is reported.
  EXPECT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever), Result::kSignalled);
  other->Reset();
  event->Interrupt();
  // The interrupt pending from the previous line is not consumed by a plain `Wait`, which runs out
  // its 20 ms.
  EXPECT_FALSE(event->Wait(20));

  // In each of the 200 rounds, the interrupt may land before, during or after the wait goes to
  // sleep; a lost one shows as `kTimedOut` after ten seconds.
  for (int i = 0; i < 200; ++i) {
    std::thread racer([&] { event->Interrupt(); });
    ASSERT_NE(event->WaitOrInterrupt(10000), Result::kTimedOut) << "round " << i;
    racer.join();
  }
}

TEST_F(NamedObjectsTest, EventLivesOnlyWhileSomeoneHoldsIt) {
  // `a` sets the event while it is the only handle.
  auto a = platform::NamedEvent::OpenOrCreate("{life}");
  ASSERT_TRUE(a);
  a->Set();
  auto b = platform::NamedEvent::OpenOrCreate("{life}");
  EXPECT_TRUE(b->Wait(0));  // still held by a: the signal stays
  a.reset();
  b.reset();
  // With both handles gone, opening the name again yields an unset event.
  auto c = platform::NamedEvent::OpenOrCreate("{life}");
  EXPECT_FALSE(c->Wait(0));  // a quit left by a finished run does not end the next one
}

TEST_F(NamedObjectsTest, AnotherProcessCanSetTheEvent) {
  auto event = platform::NamedEvent::OpenOrCreate("{x}");
  ASSERT_TRUE(event);
  pid_t child = ::fork();
  if (child == 0) {
    // The child opens the event by name with its own handle, as an unrelated process would, rather
    // than using the copy it inherited.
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
  // `raise` returns only after the handler has run, so `Wait(0)` can check the result at once.
  platform::NamedEvent::SetOnTerminationSignal(event.get());
  ::raise(SIGTERM);
  EXPECT_TRUE(event->Wait(0));
  // Besides setting the event, the handler records that termination was asked for.
  EXPECT_TRUE(platform::NamedEvent::TerminationRequested());
  // The hook is cleared before `event` goes out of scope.
  platform::NamedEvent::SetOnTerminationSignal(nullptr);
}

// A connected pair of sockets: the wait watches the first, the test writes
// into the second.
struct SocketPair {
  // This is a Unix-domain stream pair; `SOCK_CLOEXEC` keeps both ends out of programs that forked
  // children exec.
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends); }
  ~SocketPair() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  // -1 marks an end already closed; closing -1 in the destructor just fails with `EBADF`.
  int ends[2] = {-1, -1};
};

TEST_F(NamedObjectsTest, SocketWaitWakesForDataTheEventAndInterrupts) {
  using Result = platform::NamedEvent::WaitResult;
  constexpr unsigned kForever = platform::NamedEvent::kForever;
  auto event = platform::NamedEvent::OpenOrCreate("{s}");
  auto other = platform::NamedEvent::OpenOrCreate("{s}");
  ASSERT_TRUE(event && other);
  SocketPair pair;
  auto watch = platform::SocketWatch::Create(static_cast<platform::NativeSocket>(pair.ends[0]));
  ASSERT_TRUE(watch);

  // With no data, no set and no interrupt, both the polling wait and the 20 ms wait time out.
  EXPECT_EQ(event->WaitOrInterrupt(0, *watch), Result::kTimedOut);
  EXPECT_EQ(event->WaitOrInterrupt(20, *watch), Result::kTimedOut);
  char byte = 'x';
  ASSERT_EQ(::write(pair.ends[1], &byte, 1), 1);
  EXPECT_EQ(event->WaitOrInterrupt(kForever, *watch), Result::kReadable);
  // Readiness is reported for as long as the byte stays unread, not once per write.
  EXPECT_EQ(event->WaitOrInterrupt(kForever, *watch), Result::kReadable) << "unread data stays readable";
  ASSERT_EQ(::read(pair.ends[0], &byte, 1), 1);
  // Once the byte is read, the socket is quiet again.
  EXPECT_EQ(event->WaitOrInterrupt(20, *watch), Result::kTimedOut);

  event->Interrupt();  // before the wait: kept for it
  EXPECT_EQ(event->WaitOrInterrupt(kForever, *watch), Result::kInterrupted);
  std::thread interrupter([&] { event->Interrupt(); });
  EXPECT_EQ(event->WaitOrInterrupt(kForever, *watch), Result::kInterrupted);
  interrupter.join();
  // Each of the two interrupts woke exactly one wait, so none is left over.
  EXPECT_EQ(event->WaitOrInterrupt(20, *watch), Result::kTimedOut);

  ASSERT_EQ(::write(pair.ends[1], &byte, 1), 1);
  other->Set();
  // With data waiting and the event set through another handle, the event is reported first.
  EXPECT_EQ(event->WaitOrInterrupt(kForever, *watch), Result::kSignalled) << "the event comes first";
  // Resetting through `event` clears the set made through `other`; only then does the unread byte
  // show.
  event->Reset();
  EXPECT_EQ(event->WaitOrInterrupt(kForever, *watch), Result::kReadable);
  ASSERT_EQ(::read(pair.ends[0], &byte, 1), 1);

  ::close(pair.ends[1]);  // the end is readable too
  pair.ends[1] = -1;
  // The peer's close counts as readable: a read would return end of stream.
  EXPECT_EQ(event->WaitOrInterrupt(kForever, *watch), Result::kReadable);
}

// Whoever sets the event, the socket wait wakes: another handle while the
// wait is about to sleep (no wake-up lost), another process, and the
// termination signal's handler on another thread. A lost wake-up hangs.
TEST_F(NamedObjectsTest, SocketWaitLosesNoSetFromAnywhere) {
  using Result = platform::NamedEvent::WaitResult;
  auto event = platform::NamedEvent::OpenOrCreate("{r}");
  auto other = platform::NamedEvent::OpenOrCreate("{r}");
  ASSERT_TRUE(event && other);
  SocketPair pair;
  auto watch = platform::SocketWatch::Create(static_cast<platform::NativeSocket>(pair.ends[0]));
  ASSERT_TRUE(watch);

  // Each round races a `Set` from another thread against the wait entering its sleep; a lost
  // wake-up hangs the wait forever.
  for (int i = 0; i < 300; ++i) {
    std::thread racer([&] { other->Set(); });
    ASSERT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever, *watch), Result::kSignalled) << "round " << i;
    racer.join();
    // The event is manual-reset, so each round must clear it, or the next wait would return
    // without any race.
    event->Reset();
  }

  pid_t child = ::fork();
  if (child == 0) {
    auto elsewhere = platform::NamedEvent::OpenOrCreate("{r}");
    if (elsewhere) elsewhere->Set();
    ::_exit(0);
  }
  // The set comes from a forked process with its own handle.
  EXPECT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever, *watch), Result::kSignalled);
  ::waitpid(child, nullptr, 0);
  event->Reset();

  // This thread does not take the signal, so only the handler's own wake-up
  // can end its wait.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &terminate, &previous);
  platform::NamedEvent::SetOnTerminationSignal(event.get());
  // The signaller raises `SIGTERM` on its own thread, so the handler runs there and not in the
  // waiting thread.
  std::thread signaller([&] {
    ::pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    ::raise(SIGTERM);
  });
  // Only the handler's set, made on another thread, can end this wait.
  EXPECT_EQ(event->WaitOrInterrupt(platform::NamedEvent::kForever, *watch), Result::kSignalled);
  signaller.join();
  platform::NamedEvent::SetOnTerminationSignal(nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TEST_F(NamedObjectsTest, CreateTellsAHeldMutexFromAFailure) {
  bool held = false;
  std::string error;
  // `held` and `error` tell apart the two reasons `Create` can return null.
  auto owner = platform::NamedMutex::Create("{m}", &held, &error);
  ASSERT_NE(owner, nullptr);
  EXPECT_FALSE(held);
  EXPECT_EQ(platform::NamedMutex::Create("{m}", &held, &error), nullptr);
  EXPECT_TRUE(held);
  // A mutex held by another owner is reported through `held` alone, with no error text.
  EXPECT_TRUE(error.empty());
}

TEST_F(NamedObjectsTest, EventFileIsNeverOpenedThroughASymlink) {
  const std::string victim = dir.File("victim.txt");
  std::ofstream(victim) << "precious";
  // A link named like the event's file points at a file outside the object folder.
  std::filesystem::create_symlink(victim, dir.File("{v}.event"));
  std::string error;
  EXPECT_EQ(platform::NamedEvent::OpenOrCreate("{v}", &error), nullptr);
  EXPECT_FALSE(error.empty());
  // The file behind the link is neither written nor truncated.
  EXPECT_EQ(test_support::ReadFile(victim), "precious");
}

// Whoever else can open the event could end the running program, and whoever
// can open the lock file could hold it and keep the program from starting.
TEST_F(NamedObjectsTest, FilesOthersCanOpenAreRefused) {
  // `reason` must appear in the error right after the file's path.
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    const char* reason;
  };
  const Case cases[] = {
      {"another user's, open to all", 12345, 0666, "belongs to another user"},
      {"another user's, private", 12345, 0600, "belongs to another user"},
      {"ours, writable by all", ::getuid(), 0666, "is open to other users"},
      {"ours, readable by the group", ::getuid(), 0640, "is open to other users"},
  };
  for (const auto& c : cases) {
    // Only root can give a file to uid 12345, so those cases are skipped for other users.
    if (c.owner != ::getuid() && ::geteuid() != 0) continue;  // giving a file away needs root
    // Both the event's file and the lock file are made again with the owner and mode of each case.
    for (const std::string file : {"{e}.event", "{m}.lock"}) {
      const std::string path = dir.File(file);
      std::filesystem::remove(path);
      std::ofstream(path) << std::string(4, '\0');
      ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    std::string error;
    EXPECT_EQ(platform::NamedEvent::OpenOrCreate("{e}", &error), nullptr) << c.what;
    // The error names the refused file followed by the reason, for example "…/{e}.event belongs to
    // another user".
    EXPECT_NE(error.find(dir.File("{e}.event") + " " + c.reason), std::string::npos) << c.what << ": " << error;
    bool held = true;
    error.clear();
    EXPECT_EQ(platform::NamedMutex::Create("{m}", &held, &error), nullptr) << c.what;
    // A refused file is a failure, so `held` is cleared even though it started true.
    EXPECT_FALSE(held) << c.what;
    EXPECT_NE(error.find(dir.File("{m}.lock") + " " + c.reason), std::string::npos) << c.what << ": " << error;
    // A refused lock file does not count as a held mutex either.
    EXPECT_FALSE(platform::NamedMutex::Exists("{m}")) << c.what;
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("{e}.event").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner) << c.what;
    // Owner and mode stay as the case set them: a refused file is not repaired, and masking with
    // 07777 also catches setuid, setgid and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, c.mode) << c.what;
  }
}

// Without $XDG_RUNTIME_DIR the objects live in a per-user folder of the shared
// temporary folder, where another user may have been first.
class TemporaryRuntimeFolderTest : public ::testing::Test {
 protected:
  TemporaryRuntimeFolderTest() {
    // Saving the old values lets the destructor restore them exactly, including "unset".
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = old;
    if (const char* old = std::getenv("TMPDIR")) savedTmp = old;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
  }
  ~TemporaryRuntimeFolderTest() override {
    Restore("XDG_RUNTIME_DIR", savedRuntime);
    Restore("TMPDIR", savedTmp);
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // The fallback folder is named after the numeric user id inside $TMPDIR.
  std::string Folder() const { return dir.File("zelnora-" + std::to_string(::getuid())); }
  // This returns the full path for an object file, or nullopt with the reason in `error`.
  std::optional<std::string> Path(std::string* error) const { return platform::RuntimeObjectPath("x.lock", error); }

  test_support::TempDir dir;
  std::optional<std::string> savedRuntime, savedTmp;
};

TEST_F(TemporaryRuntimeFolderTest, IsMadePrivateAndUsed) {
  std::string error;
  EXPECT_EQ(Path(&error), Folder() + "/x.lock") << error;
  struct stat info {};
  // `lstat` inspects the folder itself, so a link in its place would not pass as a folder.
  ASSERT_EQ(::lstat(Folder().c_str(), &info), 0);
  // Only the owner's bits remain: 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NE(platform::NamedMutex::Create("{m}"), nullptr);
}

TEST_F(TemporaryRuntimeFolderTest, UnsafeOrMissingFolderIsRefusedWithAReason) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* reason;
  };
  const Case cases[] = {
      {"symlink", [&] { std::filesystem::create_symlink(dir.Path(), Folder()); }, "is not a folder"},
      {"open to others",
       [&] {
         ::mkdir(Folder().c_str(), 0777);
         ::chmod(Folder().c_str(), 0777);
       },
       "open to other users"},
      {"a file", [&] { std::ofstream(Folder()) << "x"; }, "is not a folder"},
      {"cannot be made", [&] { ::setenv("TMPDIR", dir.File("missing/deeper").c_str(), 1); }, "cannot be created"},
  };
  for (const auto& c : cases) {
    // Each case starts with no folder and $TMPDIR on `dir`, since the last case points $TMPDIR at
    // a path that does not exist.
    std::filesystem::remove_all(Folder());
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    c.prepare();
    std::string error;
    // A refused folder yields nullopt and a reason, not a different path.
    EXPECT_EQ(Path(&error), std::nullopt) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    bool held = true;
    // Both creators fail as well, and a failed mutex is not reported as held.
    EXPECT_EQ(platform::NamedMutex::Create("{m}", &held, &error), nullptr) << c.what;
    EXPECT_FALSE(held) << c.what;
    EXPECT_EQ(platform::NamedEvent::OpenOrCreate("{e}", &error), nullptr) << c.what;
  }
}

// $XDG_RUNTIME_DIR is taken only when it is a real folder of this user that
// nobody else can write to; otherwise the private temporary folder serves.
TEST_F(TemporaryRuntimeFolderTest, RuntimeFolderOthersCouldWriteToIsNotUsed) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> prepare;
    bool used;
  };
  const Case cases[] = {
      {"private", [](const std::string& f) { ::mkdir(f.c_str(), 0700); }, true},
      {"readable by all", [](const std::string& f) { ::mkdir(f.c_str(), 0755); }, true},
      {"writable by all",
       [](const std::string& f) {
         ::mkdir(f.c_str(), 0777);
         ::chmod(f.c_str(), 0777);
       },
       false},
      {"writable by all, sticky",
       [](const std::string& f) {
         ::mkdir(f.c_str(), 0777);
         ::chmod(f.c_str(), 01777);
       },
       false},
      {"writable by the group",
       [](const std::string& f) {
         ::mkdir(f.c_str(), 0770);
         ::chmod(f.c_str(), 0770);
       },
       false},
      {"another user's",
       [](const std::string& f) {
         ::mkdir(f.c_str(), 0700);
         ::chown(f.c_str(), 12345, 12345);  // needs root; skipped otherwise
       },
       false},
      {"a symlink",
       [&](const std::string& f) {
         ::mkdir(dir.File("real").c_str(), 0700);
         std::filesystem::create_symlink(dir.File("real"), f);
       },
       false},
      {"a file", [](const std::string& f) { std::ofstream(f) << "x"; }, false},
      {"missing", [](const std::string&) {}, false},
  };
  const std::string runtime = dir.File("runtime");
  for (const auto& c : cases) {
    // This case needs `chown` to another user, which only root may do.
    if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue;
    std::filesystem::remove_all(runtime);
    std::filesystem::remove_all(dir.File("real"));
    // All three folders are cleared so that no case sees what an earlier one left behind.
    std::filesystem::remove_all(Folder());
    c.prepare(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string error;
    // A usable $XDG_RUNTIME_DIR is taken as is; in every other case the path falls back to the
    // private temporary folder.
    EXPECT_EQ(Path(&error), (c.used ? runtime : Folder()) + "/x.lock") << c.what << ": " << error;
    EXPECT_NE(platform::NamedEvent::OpenOrCreate("{e}", &error), nullptr) << c.what << ": " << error;
    // The event's file appears in the fallback folder exactly when $XDG_RUNTIME_DIR was not used.
    EXPECT_EQ(std::filesystem::exists(Folder() + "/{e}.event"), !c.used) << c.what;
  }
}

TEST_F(TemporaryRuntimeFolderTest, FolderOfAnotherUserIsRefused) {
  // Giving a folder to uid 12345 needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
  ASSERT_EQ(::chown(Folder().c_str(), 12345, 12345), 0);
  std::string error;
  EXPECT_EQ(Path(&error), std::nullopt);
  // The fallback folder is refused with a reason, and no other path is offered.
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
}

}  // namespace

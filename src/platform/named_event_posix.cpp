#include "platform/named_event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/runtime_folder.h"

namespace platform {
namespace {

// The event is one 32-bit word in a small file of that name in the runtime
// folder, mapped shared: bit 0 is the signalled state, the bits above count
// interrupts. Every open handle holds a shared flock on the file; an opener
// that finds no other holder starts the event afresh (not signalled), as a
// named event lives only while some process has it open. Waiters sleep in a
// (process-shared) futex on the word, so a Set from any process or from a
// signal handler, or an Interrupt, wakes them at once.
//
// A wait together with a socket sleeps in poll(), which cannot wait on a
// futex: there every Set and Interrupt also writes a byte into the file past
// the word, and the waiter's own inotify watch on the file makes that
// readable. Each waiter has its own watch, so no wake-up is taken by another;
// the word stays the truth and is read after every wake.
constexpr std::uint32_t kSignalled = 1u;
constexpr std::uint32_t kInterruptStep = 2u;
constexpr off_t kTouchOffset = sizeof(std::uint32_t);
// Where no inotify watch can be made, the socket wait looks at the word this often.
constexpr int kFallbackLookMs = 10;

struct Deadline {
  explicit Deadline(unsigned timeoutMs) : forever(timeoutMs == NamedEvent::kForever) {
    ::clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += timeoutMs / 1000;
    at.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
      at.tv_sec += 1;
      at.tv_nsec -= 1000000000L;
    }
  }
  // What is left; false once it has passed.
  bool Left(timespec* left) const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    *left = {at.tv_sec - now.tv_sec, at.tv_nsec - now.tv_nsec};
    if (left->tv_nsec < 0) {
      left->tv_sec -= 1;
      left->tv_nsec += 1000000000L;
    }
    return left->tv_sec >= 0;
  }
  // poll()'s timeout: what is left rounded up to whole milliseconds, at most
  // `cap` (-1: none); 0 once it has passed.
  int PollMs(int cap) const {
    if (forever) return cap;
    timespec left{};
    if (!Left(&left)) return 0;
    const long long ms = static_cast<long long>(left.tv_sec) * 1000 + (left.tv_nsec + 999999L) / 1000000L;
    return static_cast<int>(std::min<long long>(ms, cap < 0 ? INT_MAX : cap));
  }

  bool forever;
  timespec at{};
};

class SharedMemoryEvent : public NamedEvent {
 public:
  SharedMemoryEvent(int fd, std::atomic<std::uint32_t>* word)
      : fd_(fd), word_(word), seenInterrupts_(word->load() & ~kSignalled) {}
  ~SharedMemoryEvent() override {
    if (watch_ >= 0) ::close(watch_);
    ::munmap(word_, sizeof *word_);
    ::close(fd_);  // drops our hold on the event
  }

  void Set() override { SetWord(word_, fd_); }
  void Reset() override { word_->fetch_and(~kSignalled); }

  bool Wait(unsigned timeoutMs) override { return WaitFor(timeoutMs, false) == WaitResult::kSignalled; }
  WaitResult WaitOrInterrupt(unsigned timeoutMs) override { return WaitFor(timeoutMs, true); }
  WaitResult WaitOrInterrupt(unsigned timeoutMs, SocketWatch& socket) override;

  void Interrupt() override {
    word_->fetch_add(kInterruptStep);
    Wake(word_, fd_);
  }

  // Async-signal-safe: an atomic operation and two system calls.
  static void SetWord(std::atomic<std::uint32_t>* word, int fd) {
    word->fetch_or(kSignalled);
    Wake(word, fd);
  }

  std::atomic<std::uint32_t>* word() const { return word_; }
  int fd() const { return fd_; }

 private:
  // After the word changed: wakes the futex sleepers, then the pollers.
  static void Wake(std::atomic<std::uint32_t>* word, int fd) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    const char touch = 0;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, &touch, 1, kTouchOffset);
  }

  // The word's news for a waiter, if any: signalled, or interrupted since the last return.
  std::optional<WaitResult> News(std::uint32_t seen, bool interruptible) {
    if (seen & kSignalled) return WaitResult::kSignalled;
    if (interruptible && (seen & ~kSignalled) != seenInterrupts_) {
      seenInterrupts_ = seen & ~kSignalled;
      return WaitResult::kInterrupted;
    }
    return std::nullopt;
  }

  WaitResult WaitFor(unsigned timeoutMs, bool interruptible) {
    const Deadline deadline(timeoutMs);
    for (;;) {
      const std::uint32_t seen = word_->load();
      if (auto news = News(seen, interruptible)) return *news;
      timespec left{};
      if (!deadline.forever && !deadline.Left(&left)) return WaitResult::kTimedOut;
      // Sleeps only while the word is still what was looked at, so neither a
      // Set nor an Interrupt in between is missed.
      ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word_), FUTEX_WAIT, seen,
                deadline.forever ? nullptr : &left, nullptr, 0);
    }
  }

  // The inotify descriptor that becomes readable when the file is written;
  // -1 when none can be made.
  int Watch() {
    if (watchTried_) return watch_;
    watchTried_ = true;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return -1;
    // Through our own descriptor, so it is the very file we mapped.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::inotify_add_watch(watch, self.c_str(), IN_MODIFY) < 0) {
      ::close(watch);
      return -1;
    }
    watch_ = watch;
    return watch_;
  }

  void Drain() const {
    alignas(inotify_event) char buffer[4096];
    while (::read(watch_, buffer, sizeof buffer) > 0) {
    }
  }

  int fd_;
  std::atomic<std::uint32_t>* word_;
  std::uint32_t seenInterrupts_;  // by the one waiting thread
  int watch_ = -1;                // by the one waiting thread
  bool watchTried_ = false;       // by the one waiting thread
};

NamedEvent::WaitResult SharedMemoryEvent::WaitOrInterrupt(unsigned timeoutMs, SocketWatch& socket) {
  const Deadline deadline(timeoutMs);
  // Armed before the word is first read: a Set after that read touches the
  // file and so shows in the poll below.
  const int watch = Watch();
  bool readable = false;
  bool passed = false;
  for (;;) {
    if (auto news = News(word_->load(), true)) return *news;
    if (readable) return WaitResult::kReadable;
    if (passed) return WaitResult::kTimedOut;
    pollfd fds[2] = {{static_cast<int>(socket.Waitable()), POLLIN, 0}, {watch, POLLIN, 0}};
    const int n = ::poll(fds, watch >= 0 ? 2 : 1, deadline.PollMs(watch >= 0 ? -1 : kFallbackLookMs));
    if (n < 0 && errno != EINTR) return WaitResult::kReadable;  // the read that follows tells
    if (n > 0) {
      if (fds[1].revents != 0) Drain();
      readable = fds[0].revents != 0 && socket.TakeReadable();
    }
    passed = !deadline.forever && deadline.PollMs(-1) == 0;
  }
}

std::atomic<std::atomic<std::uint32_t>*> g_signalWord{nullptr};
std::atomic<int> g_signalFd{-1};
std::atomic<bool> g_terminationRequested{false};

extern "C" void OnTerminationSignal(int) {
  const int saved = errno;  // pwrite may change it under the interrupted code
  g_terminationRequested.store(true);
  if (auto* word = g_signalWord.load()) SharedMemoryEvent::SetWord(word, g_signalFd.load());
  errno = saved;
}

}  // namespace

std::unique_ptr<NamedEvent> NamedEvent::OpenOrCreate(const std::string& name, std::string* error) {
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
  std::optional<std::string> path = RuntimeObjectPath(name + ".event", error);
  if (!path) return nullptr;
  auto fail = [&](int fd) -> std::unique_ptr<NamedEvent> {
    if (error) *error = "The event file " + *path + " cannot be used: " + std::strerror(errno) + ".";
    if (fd >= 0) ::close(fd);
    return nullptr;
  };
  const int fd = OpenRuntimeObjectFile(*path, "event file", error);
  if (fd < 0) return nullptr;
  // A new file is zero-filled by the extension: not signalled.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(fd);
  if (info.st_size < static_cast<off_t>(sizeof(std::uint32_t)) && ::ftruncate(fd, sizeof(std::uint32_t)) != 0)
    return fail(fd);
  const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  void* mapped = ::mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return fail(fd);
  auto* word = static_cast<std::atomic<std::uint32_t>*>(mapped);
  if (alone) word->store(0);  // left over from processes that are gone
  ::flock(fd, LOCK_SH);
  return std::make_unique<SharedMemoryEvent>(fd, word);
}

bool NamedEvent::TerminationRequested() { return g_terminationRequested.load(); }

void NamedEvent::SetOnTerminationSignal(NamedEvent* event) {
  auto* shared = dynamic_cast<SharedMemoryEvent*>(event);
  g_signalFd.store(shared ? shared->fd() : -1);
  g_signalWord.store(shared ? shared->word() : nullptr);
  struct sigaction action {};
  action.sa_handler = shared ? OnTerminationSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform

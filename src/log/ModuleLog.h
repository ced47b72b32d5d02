// The one diagnostic log. Lines are appended only while enabled; the file is
// opened, written, flushed and closed for every line so that nothing is lost
// when the process dies.
#pragma once
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

// What a line reports; the number is what the line shows. Levels select and
// filter nothing.
enum class LogLevel {
  kProgress = 0,        // steps of start-up, connection and shut-down
  kNoteworthy = 1,      // the header block, controller callbacks, boards found or missing
  kSimulatorError = 2,  // errors reported by or sent to the simulator
  kSevere = 3,          // broken links, failing dispatch calls, missing objects
};

class CModuleLog {
 public:
  CModuleLog() = default;
  CModuleLog(const CModuleLog&) = delete;
  CModuleLog& operator=(const CModuleLog&) = delete;

  // Formats one message (printf conventions) and appends one line. Any thread.
  void Write(LogLevel level, const char* tag, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void WriteV(LogLevel level, const char* tag, const char* format, va_list args);

  // Appends the header block (27 lines, tag "Disclosure").
  void WriteDisclosure();

  void Enable() { enabled_.store(true); }
  bool IsEnabled() const { return enabled_.load(); }

  void SetPath(const std::string& path);

 private:
  mutable std::mutex lock_;  // serialises appends and guards path_
  std::atomic<bool> enabled_{false};
  std::string path_;
};

#include "log/ModuleLog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "log/ModulePaths.h"
#include "platform/system_info.h"

void CModuleLog::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  path_ = path;
}

void CModuleLog::Write(LogLevel level, const char* tag, const char* format, ...) {
  if (!enabled_.load()) return;
  va_list args;
  va_start(args, format);
  WriteV(level, tag, format, args);
  va_end(args);
}

void CModuleLog::WriteV(LogLevel level, const char* tag, const char* format, va_list args) {
  if (!enabled_.load()) return;
  // A longer message is cut to what fits; it still yields one whole line.
  char message[500];
  if (std::vsnprintf(message, sizeof message, format, args) < 0) return;

  const platform::LocalDateTime local = platform::GetLocalDateTime();
  char date[16];
  char time[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", local.month, local.day, local.year % 100);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.hour, local.minute, local.second);

  char line[2048];
  int length = std::snprintf(line, sizeof line, "%s %s %d %.08lx [%25s] %s", date, time, static_cast<int>(level),
                             platform::GetCurrentThreadId(), tag, message);
  if (length < 0) return;
  std::string text(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
  if (text.empty() || text.back() != '\n') text += '\n';
  // Every line feed reaches the disk as CR LF, so the log reads the same
  // wherever it was written; binary mode keeps the platform from adding more.
  std::string crlf;
  crlf.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }

  std::lock_guard<std::mutex> guard(lock_);
  std::FILE* file = std::fopen(path_.c_str(), "ab");
  if (!file) {
    platform::OutputDebugString("Error opening output file\n");
    return;
  }
  std::fputs(crlf.c_str(), file);
  std::fflush(file);
  std::fclose(file);
}

void CModuleLog::WriteDisclosure() {
  const std::string rule78(78, '*');
  const std::string rule30(30, '*');
  const char* tag = "Disclosure";
  auto line = [&](const std::string& text) { Write(LogLevel::kNoteworthy, tag, "%s", text.c_str()); };

  line(rule78);
  // Our own banner: product, what it does, copyright.
  line("* Zelnora Ethernet Radios");
  line("* SimConnect Ethernet Radio Module");
  line("* NAV/COM/ADF/XPNDR/MCOMM");
  line("* Couples the radio panels on a Zelnora Ethernet I/O controller");
  line("* to a flight simulator of the Flight Simulator X family.");
  line("* Copyright (C) Halvardi Limited.");
  line("* All rights reserved.");
  line(rule78);
  line(rule30);
  line("*     General Information     ");
  line(rule30);
  Write(LogLevel::kNoteworthy, tag, "* File Version: %s", GetFileVersionString(platform::GetRunningModule()).c_str());
  Write(LogLevel::kNoteworthy, tag, "* Computer Name: %s", GetComputerNameString().c_str());
  Write(LogLevel::kNoteworthy, tag, "* WOW64: %d", platform::IsWow64Process());
  static const std::pair<const char*, const char*> kEnvironment[] = {
      {"* Environment OS: %s", "OS"},
      {"* Processor Architecture: %s", "PROCESSOR_ARCHITECTURE"},
      {"* Processor Identifier: %s", "PROCESSOR_IDENTIFIER"},
      {"* Processor Level: %s", "PROCESSOR_LEVEL"},
      {"* Processor Revision: %s", "PROCESSOR_REVISION"},
      {"* System Drive: %s", "SystemDrive"},
      {"* System Root: %s", "SystemRoot"},
      {"* TEMP Folder: %s", "TEMP"},
      {"* TMP Folder: %s", "TMP"},
      {"* APPDATA Folder: %s", "APPDATA"},
  };
  for (const auto& [format, name] : kEnvironment) {
    Write(LogLevel::kNoteworthy, tag, format, GetEnvironmentString(name).c_str());
  }
  line(rule30);
  line(rule30);
}

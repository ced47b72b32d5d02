// Remembers a description of each of the last 100 SimConnect packets a device
// sent, so that an exception from the simulator can name the failing call.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "simconnect/simconnect.h"

class CSimConnectSendIDTracker {
 public:
  static constexpr std::size_t kMaxRecords = 100;

  // Without a handle the tracker records nothing.
  explicit CSimConnectSendIDTracker(HANDLE handle = nullptr);

  // Call right after the SimConnect call that `description` describes, on the same thread.
  void AddSendRecord(const std::string& description);
  std::string GetSendRecord(DWORD packetId) const;

 private:
  HANDLE hSimConnect;
  mutable std::mutex lock;  // records are added on the bridge thread and read on the main thread
  std::map<DWORD, std::string> records;
  std::list<DWORD> order;
};

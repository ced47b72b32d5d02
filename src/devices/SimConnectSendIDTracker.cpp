#include "devices/SimConnectSendIDTracker.h"

CSimConnectSendIDTracker::CSimConnectSendIDTracker(HANDLE handle) : hSimConnect(handle) {}

void CSimConnectSendIDTracker::AddSendRecord(const std::string& description) {
  if (!hSimConnect) return;
  DWORD id = 0;
  // Result not looked at: a handle that sent nothing leaves id 0, and a record
  // under 0 is one no exception will name.
  SimConnect_GetLastSentPacketID(hSimConnect, &id);
  std::lock_guard<std::mutex> guard(lock);
  // An id recorded again (ids restart with a new connection) keeps only its newest place,
  // so dropping the oldest entry never drops a newer description.
  if (records.count(id)) order.remove(id);
  records[id] = description;
  order.push_back(id);
  while (order.size() > kMaxRecords) {
    records.erase(order.front());
    order.pop_front();
  }
}

std::string CSimConnectSendIDTracker::GetSendRecord(DWORD packetId) const {
  std::lock_guard<std::mutex> guard(lock);
  auto found = records.find(packetId);
  return found == records.end() ? "Send record not found - might be too old" : found->second;
}

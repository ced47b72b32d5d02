// What the stand-in keeps for each connected client.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "addon_menu.h"
#include "data_requests.h"
#include "text_screen.h"

namespace zelsim {

struct SystemEventSubscription {
  std::string name;  // canonical spelling, "SimStart"
  bool on = true;
};

struct ClientState {
  ClientId id = 0;
  std::string peer;  // "address:port"
  bool opened = false;
  std::uint32_t protocol = 0;  // from the Open packet; replies carry it
  std::string appName;
  std::uint64_t packets = 0;
  std::uint64_t ignoredTextCalls = 0;  // by a simulator that shows none

  std::map<std::uint32_t, std::string> mappedEvents;   // client event id -> sim event name
  std::map<std::uint32_t, std::uint32_t> eventGroups;  // client event id -> notification group
  std::map<std::uint32_t, std::uint32_t> groupPriorities;
  std::map<std::uint32_t, SystemEventSubscription> subscriptions;  // event id -> system event
  AddonMenu addonMenu;
  DataDefinitions definitions;
  DataRequests requests;
};

}  // namespace zelsim

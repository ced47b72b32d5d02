#pragma once

// The state of every panel as JSON, the form the page draws from.

#include <string>

#include "virtual_controller.h"

namespace panels::web {

struct SnapshotContext {
  std::string clientAddress;  // empty: no client connected
  bool controlAllowed = false;
};

// {"client":..,"control":..,"boards":[{"connector":1,"type":"5002","name":..,
//  "digits":"118.000118.025","points":"000100000100","windows":[[1,6],[7,6]],
//  "leds":"0..","switches":"10..","selectors":[[11,12,15]],"encoders":2,"test":false}]}
// One character of "digits" per digit; "points" has "1" where a point is lit.
std::string PanelSnapshotJson(const VirtualController& controller, const SnapshotContext& context);

}  // namespace panels::web

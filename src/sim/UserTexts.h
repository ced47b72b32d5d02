// Texts the module shows inside the simulator.
#pragma once
#include <atomic>
#include <string>

#include "simconnect/simconnect.h"

class CUserTexts {
 public:
  // `hSimConnect` is the module's handle, none while closed (then nothing shows).
  explicit CUserTexts(const std::atomic<HANDLE>& hSimConnect) : hSimConnect_(hSimConnect) {}

  // Any thread; never with a lock held, as the send may stall on a busy
  // simulator link.
  void Show(const std::string& text, SIMCONNECT_TEXT_TYPE type, float seconds) const;
  // "Error connecting to Zelnora Ethernet Controller" with the code and the
  // system's words for it.
  void ConnectError(int error) const;
  // The same for a stored port that cannot be used, and why.
  void InvalidPort(const std::string& problem) const;

 private:
  const std::atomic<HANDLE>& hSimConnect_;
};

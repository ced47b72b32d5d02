// Texts the module shows inside the simulator, and when it shows them.
#pragma once
#include <atomic>
#include <string>

#include "sim/ControllerLink.h"
#include "simconnect/simconnect.h"

class CUserTexts {
 public:
  // The module's handle (none while closed: then nothing shows), whether the
  // simulation runs, and the ShowMsgNoControllers setting; all outlive this.
  CUserTexts(const std::atomic<HANDLE>& hSimConnect, const std::atomic<bool>& simRunning,
             const std::atomic<bool>& showMsgNoControllers)
      : hSimConnect_(hSimConnect), simRunning_(simRunning), showMsgNoControllers_(showMsgNoControllers) {}

  // Any thread; never with a lock held, as the send may stall on a busy
  // simulator link.
  void Show(const std::string& text, SIMCONNECT_TEXT_TYPE type, float seconds) const;

  // Controller texts, shown only with ShowMsgNoControllers set. A failed
  // attempt, a port that cannot be used and a missing socket are told only
  // into a running simulation.
  void ControllerNews(IControllerLinkOwner::News news, int error) const;
  void InvalidPort(const std::string& problem) const;
  void NoSocket() const;

 private:
  // "Error connecting to Zelnora Ethernet Controller" with the code and the
  // system's words for it.
  void ConnectError(int error) const;

  const std::atomic<HANDLE>& hSimConnect_;
  const std::atomic<bool>& simRunning_;
  const std::atomic<bool>& showMsgNoControllers_;
};

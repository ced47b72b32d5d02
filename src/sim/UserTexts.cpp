/*
 * Shows controller news and errors as simulator texts, each gated by the ShowMsgNoControllers flag
 * and, for failures, by whether a simulation runs.
 */
#include "sim/UserTexts.h"

#include <cstdio>
#include <optional>

#include "platform/socket_errors.h"
#include "sim/ModuleIds.h"

void CUserTexts::Show(const std::string& text, SIMCONNECT_TEXT_TYPE type, float seconds) const {
  std::string copy = text;
  // SimConnect_Text takes a writable buffer and its length including the terminating zero, hence
  // the copy and the size + 1.
  SimConnect_Text(hSimConnect_.load(), type, seconds, kTextEvent, static_cast<DWORD>(copy.size() + 1), copy.data());
}

void CUserTexts::ConnectError(int error) const {
  char reason[64];
  std::optional<std::string> known = platform::GetSocketErrorText(error);
  // The reason is filled only when the system has no words for the code; for example, 12345 gives
  // "Unknown error 0x3039".
  if (!known) std::snprintf(reason, sizeof reason, "Unknown error 0x%0lX", static_cast<unsigned long>(error));
  char text[512];
  std::snprintf(text, sizeof text, "Error connecting to Zelnora Ethernet Controller\n%d: %s", error,
                known ? known->c_str() : reason);
  Show(text, SIMCONNECT_TEXT_TYPE_PRINT_RED, 10.0f);
}

void CUserTexts::InvalidPort(const std::string& problem) const {
  if (!simRunning_ || !showMsgNoControllers_) return;
  char text[384];
  // Reported under the WSAEINVAL code so that it reads like the other connect errors.
  std::snprintf(text, sizeof text, "Error connecting to Zelnora Ethernet Controller\n%d: The port %s.",
                platform::kWSAEINVAL, problem.c_str());
  Show(text, SIMCONNECT_TEXT_TYPE_PRINT_RED, 10.0f);
}

void CUserTexts::NoSocket() const {
  if (simRunning_ && showMsgNoControllers_)
    Show("Unable to load Zelnora Ethernet Socket.", SIMCONNECT_TEXT_TYPE_PRINT_RED, 5.0f);
}

void CUserTexts::ControllerNews(IControllerLinkOwner::News news, int error) const {
  if (!showMsgNoControllers_) return;
  switch (news) {
    case IControllerLinkOwner::News::kAttemptFailed:
      if (simRunning_) ConnectError(error);
      break;
    // Loss and return are shown whether or not a simulation runs; only a failed attempt waits for
    // one.
    case IControllerLinkOwner::News::kLost:
      Show("Connection to the Zelnora Ethernet Controller lost. Reconnecting...", SIMCONNECT_TEXT_TYPE_PRINT_RED,
           10.0f);
      break;
    case IControllerLinkOwner::News::kBack:
      Show("Zelnora Ethernet Controller connected again.", SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 5.0f);
      break;
  }
}

// The commands a radio device gives one board: the seam between the devices
// and the controller. CZelnoraBoard is the real one; tests put a recording
// board in its place.
#pragma once
#include <chrono>
#include <string>

#include "controller/ZelnoraSendQueue.h"

class IBoardCommands {
 public:
  virtual ~IBoardCommands() = default;

  // The board's connector (1 to 8) and type code (0x5002); -1 when unknown.
  virtual int GetConnector() const = 0;
  virtual int GetBoardType() const = 0;

  // Each command is one line towards the board with the room `pacing` asks
  // for; the caller never waits. The result is 0 when the line was handed on
  // (written, queued, or merged with a waiting line of the same window or
  // LED), else the socket error that dropped it: platform::kWSANOTINITIALISED
  // for a detached board (replaced, or its socket gone), kWSAENOBUFS for a
  // full send queue, kWSAENOTSOCK when the socket thread has ended.
  virtual int SetLED(int index, bool on, CommandPacing pacing) = 0;
  // `text` as the window shows it: a '.' lights the point of the digit before it.
  virtual int Write7Segment(int firstDigit, const std::string& text, CommandPacing pacing) = 0;
  virtual int DisplayTest(bool on) = 0;
  // Asks the board to report every switch again.
  virtual int Resend() = 0;
  virtual int Clear(CommandPacing pacing) = 0;
  // The next line waits `gap` longer. A gap is no line and cannot be dropped
  // on its own: on a detached board the next line fails, and that is reported.
  virtual void Gap(std::chrono::milliseconds gap) = 0;

 protected:
  IBoardCommands() = default;
  IBoardCommands(const IBoardCommands&) = default;
  IBoardCommands& operator=(const IBoardCommands&) = default;
};

// One panel plugged into a connector of the controller: its identity from the
// "BOARD" line, its element groups from "CONFIG" lines, the input
// notifications it raises for its connector's input lines, and the commands
// that drive its LEDs and displays.
#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "controller/BoardCommands.h"
#include "controller/ZelnoraSendQueue.h"
#include "platform/message_window.h"

class CZelnoraSocket;

struct ElementGroup {
  int value1 = 0;
  int value2 = 0;
  int value3 = 0;
};

class CZelnoraBoard : public IBoardCommands {
 public:
  // Justification of Write7SegmentFormatted (callers may pass the plain numbers).
  enum Justification { AlignLeft = 0, AlignRight = 1 };

  // Most characters a formatted 7-segment text may have; longer ones are cut.
  static constexpr std::size_t kMaxFormattedText = 511;

  // Parses `boardValue` ("3:5002:Radio:Info"). A value without exactly four
  // fields leaves connector -1, type -1, empty texts and an empty prefix.
  // `socket` may be null (commands then fail), `notifyWindow` too (inputs then
  // raise nothing).
  CZelnoraBoard(CZelnoraSocket* socket, platform::WindowHandle notifyWindow, const std::string& boardValue);
  CZelnoraBoard(const CZelnoraBoard&) = delete;
  CZelnoraBoard& operator=(const CZelnoraBoard&) = delete;

  // Socket thread. Turns an input line's value ("SW:3:ON", "EN:2:W",
  // "ANALOG:5", "PWM:6") into its notification, sent to the notify window
  // (waits until handled). Values that do not fit are dropped. Returns 0.
  int HandleNotification(const std::string& value);

  // Socket thread. Stores the element group of a "CONFIG" value; 0 when
  // taken, -1 when its connector number is not this board's.
  int HandleConfig(const std::string& value);

  // Any thread.
  int GetConnector() const override { return connector_; }
  int GetBoardType() const override { return boardType_; }
  std::string GetBoardName() const { return name_; }
  std::string GetInfo() const { return info_; }
  std::string GetCommandPrefix() const { return commandPrefix_; }
  std::map<int, ElementGroup> GetElements() const;

  using Pacing = CommandPacing;

  // Commands, any thread; each is one line, handed to the socket's send
  // queue, which writes it on the socket thread with the room `pacing` asks
  // for around it; the caller never waits. A window or LED written again
  // before its earlier line went out is written once, with the newer value.
  // Each returns 0, or the socket error that dropped the line (IBoardCommands).
  int SetLED(int index, bool on, Pacing pacing = {}) override;
  int Write7Segment(int firstDigit, const std::string& text, Pacing pacing = {}) override;
  // The text fitted to `digitCount` digits (see FitSegmentText), then as Write7Segment.
  int Write7SegmentFormatted(int firstDigit, const std::string& text, int digitCount, int justification, char fill,
                             Pacing pacing = {});
  int DisplayTest(bool on) override;
  int Resend() override;
  int Clear(Pacing pacing = {}) override;
  // Queues one complete line that may touch anything on the board. Without a
  // socket: -1 and the last socket error kWSANOTINITIALISED (10093);
  // otherwise as CZelnoraSocket::QueueLine.
  int SendLine(const std::string& line);
  // The next line to the controller waits `gap` longer (a pause in the
  // command stream, kept on the wire without anyone sleeping).
  void Gap(std::chrono::milliseconds gap) override;

  // The text Write7SegmentFormatted sends. A '.' lights the point of the digit
  // before it and takes no position. A text that fills the digits or is too
  // long is cut (AlignLeft keeps its start, AlignRight its end), a shorter one
  // padded with `fill` (after it for AlignLeft, before it for AlignRight).
  // `digitCount` -1 means as many digits as the text has; any other
  // justification, or a negative count, gives an empty text.
  static std::string FitSegmentText(const std::string& text, int digitCount, int justification, char fill);

  // The kind code of an element kind name (0 for an unknown name).
  static int ElementKindCode(std::string_view kindName);

  // Called by the socket when it lets go of the board (replaced by a new
  // "BOARD" line, or the socket ends): later commands fail as without a socket,
  // so a holder that still has the board never reaches a destroyed socket.
  void DetachSocket();

 private:
  void Notify(unsigned message, platform::LPARAM lParam);
  int Queue(std::string line, const CommandTarget& target, Pacing pacing);
  // As Queue, with 0 or the socket error that dropped the line.
  int Command(std::string line, const CommandTarget& target, Pacing pacing);

  mutable std::mutex socketLock_;  // guards socket_; held while a line is queued
  CZelnoraSocket* socket_;
  const platform::WindowHandle notifyWindow_;
  const unsigned switchMessage_;
  const unsigned encoderMessage_;
  const unsigned analogMessage_;
  const unsigned pwmMessage_;

  // Set by the constructor, read only afterwards.
  int connector_ = -1;
  int boardType_ = -1;
  std::string name_;
  std::string info_;
  std::string commandPrefix_;

  mutable std::mutex elementsLock_;
  std::map<int, ElementGroup> elements_;
};

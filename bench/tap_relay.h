// A relay the program connects to instead of one of its peers (the simulator
// or the controller). It passes everything on unchanged and tells an observer
// about every unit that passes, with the time: a line on the controller link,
// a whole packet or message on the SimConnect link. It can also put whole
// units of its own into the stream towards the program, between the peer's.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TapRelay {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Framing { Lines, SimConnect };
  enum class Direction { ToProgram, FromProgram };
  // Called on a relay thread. FromProgram units are stamped when read (and
  // observed before they are passed on), ToProgram units right before they
  // are written to the program (and observed after, so that nothing comes
  // between the stamp and the write). Must not block for long: the link
  // waits for it.
  using Observer = std::function<void(Direction, std::string_view unit, Clock::time_point)>;

  TapRelay(Framing framing, std::uint16_t peerPort, Observer observer);
  ~TapRelay();
  TapRelay(const TapRelay&) = delete;
  TapRelay& operator=(const TapRelay&) = delete;

  // Where the program is to connect.
  std::uint16_t Port() const { return port_; }

  // Writes `unit` to the program between two of the peer's units; the time
  // right before the write, or nothing without a program connected.
  std::optional<Clock::time_point> InjectToProgram(std::string_view unit);

 private:
  void AcceptLoop();
  void Pump(int from, int to, Direction direction);
  // The length of the first whole unit of `pending`, 0 if none is complete.
  std::size_t NextUnit(const std::string& pending) const;

  const Framing framing_;
  const std::uint16_t peerPort_;
  const Observer observer_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::thread acceptor_;

  std::mutex toProgram_;  // one writer at a time towards the program
  int programFd_ = -1;    // guarded by toProgram_
  std::mutex sessions_;
  std::vector<int> fds_;            // guarded by sessions_: every descriptor to close at the end
  std::vector<std::thread> pumps_;  // guarded by sessions_
  bool stopping_ = false;           // guarded by sessions_
};

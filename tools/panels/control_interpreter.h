#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include "virtual_controller.h"

namespace panels {

// What the control channel may do with the client connection.
class ControllerLink {
 public:
  virtual ~ControllerLink() = default;
  virtual bool ClientConnected() const = 0;
  virtual std::string ClientAddress() const = 0;
  virtual void SendToClient(const std::vector<std::string>& lines) = 0;
  virtual void DisconnectClient() = 0;
  virtual void AnnounceToClient() = 0;
  virtual void RequestShutdown() = 0;
};

// One control command, for the help text and the README.
struct ControlCommandHelp {
  const char* syntax;
  const char* meaning;
};
const std::vector<ControlCommandHelp>& ControlCommandList();

// Runs the text commands of the control channel. Every command is answered
// with zero or more data lines and then exactly one line beginning "ok" or
// "error". Commands and waits run on the executor's single thread.
class ControlInterpreter {
 public:
  using Answer = std::function<void(std::vector<std::string> lines)>;

  ControlInterpreter(asio::any_io_executor executor, VirtualController& controller, ControllerLink& link);
  ~ControlInterpreter();  // NOLINT(bugprone-exception-escape): see the definition
  ControlInterpreter(const ControlInterpreter&) = delete;
  ControlInterpreter& operator=(const ControlInterpreter&) = delete;

  // Calls answer exactly once: at once, or later for "wait" (unless the
  // waits are cancelled first). Blank lines and "#" comments get an empty
  // answer.
  void Execute(std::string_view line, Answer answer);

  // Re-checks pending waits; call after anything the waits look at changed.
  void StateChanged();

  // Drops pending waits without answering them (shutdown).
  void CancelWaits();

  size_t PendingWaits() const { return waits_.size(); }

 private:
  struct Wait {
    std::function<bool()> satisfied;
    std::string success;
    Answer answer;
    std::shared_ptr<asio::steady_timer> timer;
  };
  class Arguments;

  std::vector<std::string> Run(Arguments& args, const std::string& word, Answer& answer, bool& deferred);
  std::vector<std::string> SwitchCommand(Arguments& args, const std::string& word);
  std::vector<std::string> Turn(Arguments& args);
  std::vector<std::string> Show(Arguments& args);
  std::vector<std::string> LogCommand(Arguments& args);
  std::vector<std::string> Plug(Arguments& args);
  std::vector<std::string> StartWait(Arguments& args, Answer& answer, bool& deferred);
  std::vector<std::string> Delivered(const std::vector<std::string>& lines);
  const VirtualPanel* PanelArgument(Arguments& args, std::string& error) const;

  asio::any_io_executor executor_;
  VirtualController& controller_;
  ControllerLink& link_;
  std::map<uint64_t, Wait> waits_;
  uint64_t nextWait_ = 1;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);  // timer handlers check it
};

// "text" with backslash and double quote escaped.
std::string QuoteText(std::string_view text);

}  // namespace panels

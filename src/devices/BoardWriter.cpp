/*
 * Forwards each command to the board's IBoardCommands and passes the returned error to Check,
 * which keeps outage state shared by every copy of the writer. The first failure of an outage logs
 * the command and its error text, and later failures are only counted. The next success logs the
 * count and resets it.
 */
#include "devices/BoardWriter.h"

#include <utility>

#include "log/ModuleLog.h"
#include "platform/socket_errors.h"

namespace {
constexpr const char kTag[] = "BoardWriter";
}  // namespace

BoardWriter::BoardWriter(std::shared_ptr<IBoardCommands> board, CModuleLog* log)
    : board_(std::move(board)), log_(log), outage_(std::make_shared<Outage>()) {}

template <typename Describe>
void BoardWriter::Check(int error, const Describe& command) const {
  if (error == 0) {
    // exchange reads and clears the flag in one step, so if two threads succeed at once, only one
    // of them logs the recovery.
    if (!outage_->failing.exchange(false)) return;
    const unsigned dropped = outage_->dropped.exchange(0);
    if (log_) {
      log_->Write(LogLevel::kNoteworthy, kTag, "Board in connector %d: commands get through again, %u were not sent\n",
                  Connector(), dropped);
    }
    return;
  }
  // The failure is counted before the flag is tested, so the first failure is included. For
  // example, three failures and then a success log that 3 were not sent.
  outage_->dropped.fetch_add(1);
  if (outage_->failing.exchange(true)) return;  // this outage is logged already
  if (!log_) return;
  const std::string text = platform::GetSocketErrorText(error).value_or("unknown error");
  log_->Write(LogLevel::kNoteworthy, kTag,
              "Board in connector %d: %s not sent, error %d (%s); further failures are counted until a command gets "
              "through\n",
              Connector(), command().c_str(), error, text.c_str());
}

void BoardWriter::SetLED(int index, bool on, CommandPacing pacing) const {
  if (!board_) return;
  // The description is built only when a failure starts a new outage and there is a log to write
  // it to.
  Check(board_->SetLED(index, on, pacing), [&] { return "LED " + std::to_string(index) + (on ? " on" : " off"); });
}

void BoardWriter::Write7Segment(int firstDigit, const std::string& text, CommandPacing pacing) const {
  if (!board_) return;
  Check(board_->Write7Segment(firstDigit, text, pacing),
        [&] { return "\"" + text + "\" from digit " + std::to_string(firstDigit); });
}

void BoardWriter::DisplayTest(bool on) const {
  if (!board_) return;
  Check(board_->DisplayTest(on), [&] { return std::string(on ? "display test on" : "display test off"); });
}

void BoardWriter::Resend() const {
  if (!board_) return;
  Check(board_->Resend(), [] { return std::string("the request for the switches"); });
}

void BoardWriter::Clear(CommandPacing pacing) const {
  if (!board_) return;
  Check(board_->Clear(pacing), [] { return std::string("the clear"); });
}

void BoardWriter::Gap(std::chrono::milliseconds gap) const {
  if (board_) board_->Gap(gap);
}

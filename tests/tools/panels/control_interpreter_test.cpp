/*
 * Tests ControlInterpreter on its own. Each command goes through Execute with a callback that
 * stores its answer. A VirtualController built from DefaultLayout supplies the panel state, and
 * RecordingLink records what the interpreter asks of the client connection. A wait command stays
 * pending until one of three things happens: StateChanged finds its condition true, its timer on
 * io fires, or CancelWaits drops it. The other commands shown here answer before Execute returns.
 */
#include "control_interpreter.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

namespace panels {
namespace {

// Records what the control channel asks of the client connection.
class RecordingLink : public ControllerLink {
 public:
  // ClientConnected reads the connected field. Because that field starts true, "wait client" is
  // met at once and "noclient" can only time out until DisconnectClient runs.
  bool ClientConnected() const override { return connected; }
  std::string ClientAddress() const override { return "127.0.0.1:5000"; }
  void SendToClient(const std::vector<std::string>& lines) override {
    sent.insert(sent.end(), lines.begin(), lines.end());
  }
  void DisconnectClient() override { connected = false; }
  void AnnounceToClient() override { ++announcements; }
  void RequestShutdown() override { shutdownRequested = true; }

  bool connected = true;
  std::vector<std::string> sent;
  int announcements = 0;
  bool shutdownRequested = false;
};

class ControlInterpreterTest : public ::testing::Test {
 protected:
  // Runs one command; nullopt while its answer is still pending.
  std::optional<std::vector<std::string>> Run(const std::string& line) {
    // The answer lives in a shared_ptr so the callback can still fill it after Run has returned;
    // pending keeps it reachable for later checks.
    auto answer = std::make_shared<std::optional<std::vector<std::string>>>();
    interpreter.Execute(line, [answer](std::vector<std::string> lines) { *answer = std::move(lines); });
    pending = answer;
    // Run returns a copy of the answer as it stands now, so a wait still pending comes back as
    // nullopt.
    return *answer;
  }

  asio::io_context io;
  VirtualController controller{DefaultLayout()};
  RecordingLink link;
  // Declared after io, controller and link because it is built from them, and members are
  // initialised in declaration order.
  ControlInterpreter interpreter{io.get_executor(), controller, link};
  std::shared_ptr<std::optional<std::vector<std::string>>> pending;
};

TEST_F(ControlInterpreterTest, AWaitIsAnsweredWhenItsConditionComesTrue) {
  // The text covers both windows of board 2, so a write to position 1 alone must not satisfy the
  // wait.
  EXPECT_FALSE(Run("wait 5000 digits 2 \"118.02 118.50\"").has_value());
  EXPECT_EQ(interpreter.PendingWaits(), 1u);

  controller.HandleClientLine("B2:7SEGMENT:1:118.02\r");
  interpreter.StateChanged();
  EXPECT_FALSE(pending->has_value());  // half written: still waiting

  controller.HandleClientLine("B2:7SEGMENT:7:118.50\r");
  interpreter.StateChanged();
  ASSERT_TRUE(pending->has_value());
  EXPECT_EQ(**pending, (std::vector<std::string>{"ok digits \"118.02 118.50\""}));
  EXPECT_EQ(interpreter.PendingWaits(), 0u);
}

TEST_F(ControlInterpreterTest, AWaitTimesOutWithAnError) {
  EXPECT_FALSE(Run("wait 20 noclient").has_value());
  // The 20 ms timer only fires while the io_context runs; run_for returns early once no work is
  // left.
  io.run_for(std::chrono::seconds(5));  // returns once the timer has fired
  ASSERT_TRUE(pending->has_value());
  EXPECT_EQ(**pending, (std::vector<std::string>{"error timeout after 20 ms"}));
}

TEST_F(ControlInterpreterTest, ASatisfiedWaitAnswersAtOnce) {
  EXPECT_EQ(Run("wait 0 client"), (std::vector<std::string>{"ok client connected"}));
  EXPECT_EQ(Run("wait client"), (std::vector<std::string>{"ok client connected"}));  // the time is optional
  // With 0 ms an unmet condition is answered with the timeout error at once, not scheduled.
  EXPECT_EQ(Run("wait 0 noclient"), (std::vector<std::string>{"error timeout after 0 ms"}));
  // LED 3 of board 1 is off in a fresh controller, so the condition already holds.
  EXPECT_EQ(Run("wait 0 led 1 3 off"), (std::vector<std::string>{"ok led off"}));
}

TEST_F(ControlInterpreterTest, CancelledWaitsAreNeverAnswered) {
  EXPECT_FALSE(Run("wait 20 noclient").has_value());
  interpreter.CancelWaits();
  // Whatever the cancel left queued runs here, and the answer must still be empty afterwards.
  io.run();
  EXPECT_FALSE(pending->has_value());
}

TEST_F(ControlInterpreterTest, DataLinesComeBeforeTheFinalOk) {
  const auto help = Run("help");
  ASSERT_TRUE(help.has_value());
  // One line for each entry of ControlCommandList, then the final "ok".
  EXPECT_EQ(help->size(), ControlCommandList().size() + 1);
  EXPECT_EQ(help->back(), "ok");
  const auto boards = Run("boards");
  ASSERT_TRUE(boards.has_value());
  EXPECT_EQ(boards->front(), "BOARD 1 5002 MultiCOM digits 12 leds 14 switches 8 encoders 2");
  // The final line carries the count: 5 boards in the default layout.
  EXPECT_EQ(boards->back(), "ok 5");
}

TEST_F(ControlInterpreterTest, QuotedTextKeepsBlanksAndQuotes) {
  controller.HandleClientLine("B2:7SEGMENT:1:   8.5\r");
  controller.HandleClientLine("B3:7SEGMENT:1:a\"b\r");
  // Five places from position 1 give "   8.5"; the leading blanks survive inside the quotes.
  EXPECT_EQ(Run("digits 2 1 5"), (std::vector<std::string>{"ok \"   8.5\""}));
  // An inner quote comes back escaped as \", and the wait on the next line takes the same escaped
  // form as its argument.
  EXPECT_EQ(Run("digits 3 1 3"), (std::vector<std::string>{"ok \"a\\\"b\""}));
  EXPECT_EQ(Run("wait 0 digits 3 \"a\\\"b\""), (std::vector<std::string>{"ok digits \"a\\\"b\""}));
  // raw takes the quoted text without its quotes and hands it, blanks kept, to SendToClient.
  EXPECT_EQ(Run("raw \"  x  \""), (std::vector<std::string>{"ok sent   x  "}));
  EXPECT_EQ(link.sent.back(), "  x  ");
}

TEST_F(ControlInterpreterTest, QuitAsksForShutdown) {
  // quit answers and then calls RequestShutdown on the link.
  EXPECT_EQ(Run("quit"), (std::vector<std::string>{"ok bye"}));
  EXPECT_TRUE(link.shutdownRequested);
}

}  // namespace
}  // namespace panels

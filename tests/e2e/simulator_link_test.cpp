// The program's simulator connection: opening, retrying, reconnecting, quitting.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "e2e/program_fixture.h"

namespace e2e {
namespace {

class SimulatorLinkTest : public ProgramFixture {
 protected:
  // How many lines the panels received so far (their `status`).
  long long Received() {
    const std::string answer = Panels("status");
    const std::size_t at = answer.find(" received ");
    return at == std::string::npos ? -1 : std::stoll(answer.substr(at + 10));
  }
};

// How often the threads of process `pid` went to sleep so far (voluntary
// context switches): each wake-up that follows one counts once.
std::uint64_t Sleeps(pid_t pid) {
  const std::string prefix = "voluntary_ctxt_switches:";
  std::uint64_t total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(prefix, 0) == 0) total += std::stoull(line.substr(prefix.size()));
    }
  }
  return total;
}

TEST_F(SimulatorLinkTest, RetriesEveryTwoSecondsUntilTheSimulatorAppears) {
  simPort = UnusedPort();
  Configure();
  StartProgram();
  ASSERT_TRUE(WaitLog("Opening SimConnect\n"));
  // This measures the 2 s retry: a refused attempt leaves no trace to wait
  // for, so 2.5 s let at least one retry pass, which must stay out of the
  // log. A slow machine lets fewer pass, which cannot fail the test.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(LogCount("Opening SimConnect\n"), 1u);
  EXPECT_FALSE(LogHas("Adding SimConnect Events"));

  StartSimulator(simPort);
  EXPECT_EQ(Sim("wait-timeout 4000"), "ok");
  EXPECT_EQ(Sim("wait clients 1"), "ok 1");  // the next attempt, at most 2 s later
  EXPECT_TRUE(WaitLog("Application Name: Zelnora Stand-in Simulator"));
  EXPECT_EQ(LogCount("Opening SimConnect\n"), 1u);
}

// With SimConnectProtocol=auto (the default) the program opens with the
// newest protocol and steps down on each refusal; the log names the simulator
// and what it can do, and a refusal is no lost connection.
struct NegotiationCase {
  const char* persona;
  unsigned refusals;
  const char* simulator;
};

void PrintTo(const NegotiationCase& c, std::ostream* out) { *out << c.persona; }

class ProtocolNegotiationTest : public ProgramFixture, public ::testing::WithParamInterface<NegotiationCase> {};

TEST_P(ProtocolNegotiationTest, OpensWithTheNewestProtocolTheSimulatorTakes) {
  const NegotiationCase& c = GetParam();
  StartSimulator(0, {"--as", c.persona});
  Configure({{"SimConnectProtocol", "auto"}});
  StartProgram();
  ASSERT_TRUE(WaitLog(std::string("Simulator: ") + c.simulator + "\n")) << Log();
  EXPECT_EQ(Sim("wait clients 1"), "ok 1");
  EXPECT_EQ(LogCount("was not taken by the simulator"), c.refusals);
  EXPECT_FALSE(LogHas("Connection to SimConnect was broken"));
  EXPECT_FALSE(Stderr().find("lost; opening SimConnect") != std::string::npos) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Personas, ProtocolNegotiationTest,
    ::testing::Values(
        NegotiationCase{"msfs2024", 0, "SunRise over protocol 6: no menus, 8.33 kHz COM, transponder state"},
        NegotiationCase{"msfs2020", 1, "KittyHawk over protocol 5: no menus, 8.33 kHz COM, transponder state"},
        NegotiationCase{"fsx", 2, "Zelnora Stand-in Simulator over protocol 4: menus"}),
    [](const ::testing::TestParamInfo<NegotiationCase>& info) { return std::string(info.param.persona); });

TEST_F(SimulatorLinkTest, ExitOnConnectErrorShowsOneMessageAndEnds) {
  simPort = UnusedPort();
  Configure({{"ExitOnConnectError", "1"}});
  StartProgram();
  auto status = program->Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);  // a run that could not start is a failure
  std::string shown = Stderr();
  EXPECT_EQ(shown.find("[SimConnect Module] Unable to open a SimConnect connection (0x"), 0u) << shown;
  // One box: the text's two lines (the address tried is the second), then ours.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 3) << shown;
  EXPECT_EQ(shown.find("[SimConnect Module]", 1), std::string::npos) << shown;
  EXPECT_TRUE(LogHas("Exiting process\n"));
  program.reset();
}

TEST_F(SimulatorLinkTest, BrokenLinkTearsDownAndConnectsAgain) {
  StartAll();
  ASSERT_EQ(Sim("drop"), "ok 1");
  ASSERT_TRUE(WaitLog("Connection to SimConnect was broken...Going to try to connect again\n"));
  EXPECT_EQ(Sim("wait clients 1"), "ok 1");
  EXPECT_EQ(Sim("wait addon About..."), "ok 2 3");
  // The controller was dropped with the simulator and comes back once the simulation runs.
  EXPECT_TRUE(test_support::WaitFor([&] { return LogCount("Checking if any radio needs configuration\n") == 2; }));
  EXPECT_EQ(Panels("wait 10000 client"), "ok client connected");
  EXPECT_EQ(LogCount("Opening SimConnect\n"), 1u);
}

// The simulator dies without a word and comes back on the same port: the
// program keeps trying and connects again instead of ending.
TEST_F(SimulatorLinkTest, SimulatorKilledAndRestartedIsConnectedAgain) {
  StartAll();
  const unsigned short port = simPort;
  sim->GetProcess().Signal(SIGKILL);
  ASSERT_TRUE(sim->GetProcess().Wait(10s).has_value());
  ASSERT_TRUE(WaitLog("Connection to SimConnect was broken...Going to try to connect again\n"));
  // The first attempt again finds no simulator: the program waits to retry.
  ASSERT_TRUE(WaitLog("Waiting for the simulator: nothing answers at"));

  StartSimulator(port);
  EXPECT_EQ(Sim("wait-timeout 8000"), "ok");
  EXPECT_EQ(Sim("wait clients 1"), "ok 1");
  EXPECT_EQ(Sim("wait addon About..."), "ok 1 3");
  EXPECT_FALSE(LogHas("Exiting process\n"));
}

TEST_F(SimulatorLinkTest, QuitMessageEndsTheProgram) {
  StartAll();
  ASSERT_EQ(Sim("quit"), "ok 1");
  auto status = program->Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(LogHas("SimConnect requested a quit."));
  EXPECT_TRUE(LogHas("Done processing events (quit signaled)\n"));
  EXPECT_TRUE(LogHas("Finished processing sim data (00000000)\n"));
  EXPECT_TRUE(LogHas("Exiting process\n"));
  EXPECT_EQ(Panels("wait 10000 noclient"), "ok no client");

  // The quit that ended this run does not end the next one, even while it
  // waits for a simulator.
  simPort = UnusedPort();
  Configure();
  StartProgram();
  ASSERT_TRUE(test_support::WaitFor([&] { return LogCount("Opening SimConnect\n") == 2; }));
  ASSERT_TRUE(WaitLog("Waiting for the simulator: nothing answers at"));
  // Still there after its wait: a simulator that appears is connected.
  StartSimulator(simPort);
  EXPECT_EQ(Sim("wait-timeout 8000"), "ok");
  EXPECT_EQ(Sim("wait clients 1"), "ok 1");
  EXPECT_FALSE(program->Wait(0ms).has_value());
}

// The thread that dispatches waits on the simulator's socket itself: a data
// message every 10 ms costs one wake-up each, not one of a helper thread that
// then wakes the dispatcher.
TEST_F(SimulatorLinkTest, EachDataMessageCostsOneWakeUp) {
  StartSimulator();
  Configure();
  StartProgram();
  ASSERT_EQ(Sim("wait clients 1"), "ok 1");
  ASSERT_EQ(Sim("wait addon About..."), "ok 1 3");
  ASSERT_TRUE(WaitLog("RequestDataOnSimObject returned: 00000000\n"));

  constexpr int kMessages = 200;
  const std::uint64_t before = Sleeps(program->Pid());
  // The messages come at a simulator's cadence, one every 10 ms; the count
  // of wake-ups, not the time, is what is checked.
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < kMessages; ++i) {
    next += 10ms;
    std::this_thread::sleep_until(next);
    // One tagged data message for the program's light-state request.
    ASSERT_EQ(Sim("burst 2 2"), "ok 1");
  }
  const std::uint64_t sleeps = Sleeps(program->Pid()) - before;
  // Messages that arrive together cost less; the rest of the process sleeps.
  EXPECT_LE(sleeps, kMessages * 3 / 2) << sleeps << " wake-ups for " << kMessages << " messages";
}

// Every data message costs the panels' display pauses, so a backlog of them
// would hold a quit for seconds: what is still queued then is dropped.
TEST_F(SimulatorLinkTest, QuitDoesNotWaitForTheSimulatorBacklog) {
  StartAll();
  ASSERT_EQ(Panels("wait 5000 digits 1 118.000118.025"), "ok digits \"118.000118.025\"");
  ASSERT_EQ(Panels("log clear"), "ok cleared");
  const long long before = Received();
  constexpr long long kMessages = 1000;
  ASSERT_EQ(Sim("burst 401 4 " + std::to_string(kMessages)), "ok 1");
  ASSERT_EQ(Panels("wait 5000 log B1:7SEGMENT").rfind("ok ", 0), 0u);  // the backlog is being worked through
  program->Signal(SIGTERM);
  auto status = program->Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // Each message of the backlog writes the panel's windows again: had the
  // quit waited for it, the panels would have received a line per message
  // at least, besides the cleared displays.
  const long long received = Received() - before;
  EXPECT_LT(received, kMessages / 2) << received << " lines after the backlog began";
  program.reset();
}

}  // namespace
}  // namespace e2e

// The three panel devices through in-process fakes of the board and the
// simulator: each row works one input and compares what reached the board,
// what reached the simulator and what the log reports as a problem (every
// line above level 0). No threads, no sockets, no waiting.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/Device_QVK_737NG_MCOMM.h"
#include "devices/Device_QVK_737NG_SINGLE.h"
#include "devices/Device_QVK_737NG_XPNDR.h"
#include "fakes/recording_board.h"
#include "fakes/recording_simulator.h"
#include "log/ModuleLog.h"
#include "test_support/read_file.h"
#include "test_support/temp_dir.h"

namespace {

using device_fakes::RecordingBoard;
using device_fakes::RecordingSimulator;
using Lines = std::vector<std::string>;

enum class Panel { MultiCom, SingleCom, Transponder };

struct PanelSetup {
  int boardType;
  int connector;
  const char* ini;  // the settings file before the device is made
};

PanelSetup SetupOf(Panel panel) {
  switch (panel) {
    case Panel::MultiCom:
      return {0x5002, 1, ""};  // channel COM1, as without a stored one
    case Panel::SingleCom:
      return {0x5006, 2, "[Board]\n220486=0\n"};  // connector 2's COMM radio has the role COM1
    case Panel::Transponder:
      return {0x5003, 5, ""};
  }
  return {};
}

// Problem lines of the log from line `from` on, as "level tag message".
Lines Problems(const std::string& path, std::size_t from) {
  Lines problems;
  const Lines all = test_support::ReadLines(path);
  for (std::size_t index = from; index < all.size(); ++index) {
    // "date time level thread [tag] message"
    std::istringstream head(all[index]);
    std::string date, time;
    int level = 0;
    head >> date >> time >> level;
    const std::size_t open = all[index].find('[');
    const std::size_t close = all[index].find("] ", open);
    if (level == 0 || open == std::string::npos || close == std::string::npos) continue;
    std::string tag = all[index].substr(open + 1, close - open - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    std::string message = all[index].substr(close + 2);
    problems.push_back(std::to_string(level) + " " + tag + " " + message);
  }
  return problems;
}

// One device of a panel type with one board, both fakes, and its log.
class Bench {
 public:
  // `prepare` readies the simulator before the device is made.
  explicit Bench(Panel panel, const std::function<void(RecordingSimulator&)>& prepare = nullptr)
      : setup_(SetupOf(panel)) {
    logPath_ = dir_.File("radios.log");
    iniPath_ = dir_.File("radios.ini");
    if (*setup_.ini) std::ofstream(iniPath_) << setup_.ini;
    log_.SetPath(logPath_);
    log_.Enable();
    if (prepare) prepare(*simulator);
    board = std::make_shared<RecordingBoard>(setup_.connector, setup_.boardType);
    params_.iniFilePath = &iniPath_;
    params_.boardType = setup_.boardType;
    params_.menuEventId = 1;
    params_.log = &log_;
    params_.simulator = simulator;
    switch (panel) {
      case Panel::MultiCom:
        device = std::make_unique<CDevice_QVK_737NG_MCOMM>(&params_);
        break;
      case Panel::SingleCom:
        device = std::make_unique<CDevice_QVK_737NG_SINGLE>(&params_);
        break;
      case Panel::Transponder:
        device = std::make_unique<CDevice_QVK_737NG_XPNDR>(&params_);
        break;
    }
  }

  // Adds the board with the avionics on and the panel light off, then forgets
  // what that wrote and logged.
  void AddBoard() {
    device->AddBoard(board, [] { return SimulatorPanelStates{true, false}; });
    board->Take();
    simulator->Take();
    Mark();
  }
  void Mark() { mark_ = test_support::ReadLines(logPath_).size(); }
  Lines ProblemsSinceMark() const { return Problems(logPath_, mark_); }
  int Connector() const { return setup_.connector; }

  std::shared_ptr<RecordingSimulator> simulator = std::make_shared<RecordingSimulator>();
  std::shared_ptr<RecordingBoard> board;
  std::unique_ptr<CSimConnectDevice> device;

 private:
  const PanelSetup setup_;
  test_support::TempDir dir_;
  std::string logPath_;
  std::string iniPath_;
  CModuleLog log_;
  DeviceCreateParams params_;
  std::size_t mark_ = 0;
};

// --- inputs ------------------------------------------------------------------

using Input = std::function<void(Bench&)>;

// A button pressed and let go, as the controller reports a click.
Input Click(int switchNumber) {
  return [=](Bench& bench) {
    bench.device->ProcessSwitch(bench.Connector(), switchNumber, 1);
    bench.device->ProcessSwitch(bench.Connector(), switchNumber, 0);
  };
}
Input SwitchOn(int switchNumber) {
  return [=](Bench& bench) { bench.device->ProcessSwitch(bench.Connector(), switchNumber, 1); };
}
// Transponder keypad digits: keypad 0 is switch 1.
Input Keys(const std::string& digits) {
  return [=](Bench& bench) {
    for (char digit : digits) Click(digit - '0' + 1)(bench);
  };
}
// Tagged object data of `request`: (datum, value) pairs.
Input Data(DWORD request, std::vector<std::pair<DWORD, float>> items) {
  return [=](Bench& bench) {
    constexpr std::size_t kHeader = offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData);
    std::vector<unsigned char> bytes(kHeader + 8 * items.size(), 0);
    auto* data = reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA*>(bytes.data());
    data->dwSize = static_cast<DWORD>(bytes.size());
    data->dwID = SIMCONNECT_RECV_ID_SIMOBJECT_DATA;
    data->dwRequestID = request;
    data->dwDefineCount = static_cast<DWORD>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::memcpy(bytes.data() + kHeader + 8 * i, &items[i].first, 4);
      std::memcpy(bytes.data() + kHeader + 8 * i + 4, &items[i].second, 4);
    }
    bench.device->SimConnectModuleDispatchProc(reinterpret_cast<SIMCONNECT_RECV*>(bytes.data()),
                                               static_cast<DWORD>(bytes.size()));
  };
}

// --- the table -----------------------------------------------------------------

struct Row {
  const char* name;
  Panel panel;
  Input input;
  std::string failBoard;      // the board drops the next command that starts with this (kWSAENOBUFS)
  std::string failSimulator;  // the next call that starts with this fails (E_FAIL)
  Lines board;                // commands the board received
  Lines simulator;            // calls the simulator received
  Lines problems;             // log lines above level 0, each the start of its line
};

const std::string kDropped = "1 BoardWriter Board in connector ";
const std::string kFull = " not sent, error 10055 (";

const Row kRows[] = {
    // multi-COM, channel COM1
    {"multi-COM transfer", Panel::MultiCom, Click(1), "", "", {}, {"TransmitClientEvent 406 0"}, {}},
    {"multi-COM standby report",
     Panel::MultiCom,
     Data(401, {{402, 121500.0f}}),
     "",
     "",
     {"7SEGMENT:7:121.500"},
     {},
     {}},
    {"multi-COM selector COM2",
     Panel::MultiCom,
     Click(4),
     "",
     "",
     {"LED:9:OFF", "LED:10:ON", "7SEGMENT:1:      ", "7SEGMENT:7:      "},
     {},
     {}},
    {"multi-COM failed board write",
     Panel::MultiCom,
     Data(401, {{402, 121500.0f}, {401, 118000.0f}}),
     "7SEGMENT:7",
     "",
     {"7SEGMENT:7:121.500 (dropped)", "7SEGMENT:1:118.000"},
     {},
     {kDropped + "1: \"121.500\" from digit 7" + kFull, kDropped + "1: commands get through again, 1 were not sent"}},
    {"multi-COM failed send",
     Panel::MultiCom,
     Click(1),
     "",
     "TransmitClientEvent",
     {},
     {"TransmitClientEvent 406 0 (failed)"},
     {"2 CDevice_QVK_737NG_MCOMM::Send_ClientEvent Error (0x80004005) transmitting client event 406"}},

    // single COMM radio, role COM1
    {"single radio transfer", Panel::SingleCom, Click(1), "", "", {}, {"TransmitClientEvent 211 0"}, {}},
    {"single radio standby report",
     Panel::SingleCom,
     Data(201, {{202, 118025.0f}}),
     "",
     "",
     {"7SEGMENT:7:118.02"},
     {},
     {}},
    {"single radio display test", Panel::SingleCom, SwitchOn(2), "", "", {"DISPLAYTEST:ON"}, {}, {}},
    {"single radio failed board write",
     Panel::SingleCom,
     Data(201, {{202, 118025.0f}}),
     "7SEGMENT",
     "",
     {"7SEGMENT:7:118.02 (dropped)"},
     {},
     {kDropped + "2: \"118.02\" from digit 7" + kFull}},
    {"single radio failed send",
     Panel::SingleCom,
     Click(1),
     "",
     "TransmitClientEvent",
     {},
     {"TransmitClientEvent 211 0 (failed)"},
     {"2 CDevice_QVK_737NG_SINGLE::ProcessSwitch Error 80004005 sending event 211 to SimConnect."}},

    // transponder
    {"transponder keyed code",
     Panel::Transponder,
     Keys("1234"),
     "",
     "",
     {"7SEGMENT:1:0001", "7SEGMENT:1:0012", "7SEGMENT:1:0123"},
     {"TransmitClientEvent 302 4660"},
     {}},
    {"transponder code report", Panel::Transponder, Data(301, {{301, 4608.0f}}), "", "", {"7SEGMENT:1:1200"}, {}, {}},
    {"transponder ident",
     Panel::Transponder,
     Click(10),
     "",
     "",
     {},
     {"TransmitClientEvent 306 1", "TransmitClientEvent 306 0"},
     {}},
    {"transponder failed board write",
     Panel::Transponder,
     Data(301, {{301, 4608.0f}}),
     "7SEGMENT",
     "",
     {"7SEGMENT:1:1200 (dropped)"},
     {},
     {kDropped + "5: \"1200\" from digit 1" + kFull}},
    {"transponder failed code send",
     Panel::Transponder,
     Keys("1234"),
     "",
     "TransmitClientEvent 302",
     {"7SEGMENT:1:0001", "7SEGMENT:1:0012", "7SEGMENT:1:0123"},
     {"TransmitClientEvent 302 4660 (failed)"},
     {"2 CSimConnectDevice::TransmitClientEvent Error 80004005 sending event 302 with data 4660 to SimConnect."}},
    {"transponder failed ident send",
     Panel::Transponder,
     Click(10),
     "",
     "TransmitClientEvent 306 1",
     {},
     {"TransmitClientEvent 306 1 (failed)", "TransmitClientEvent 306 0"},
     {"1 CDevice_QVK_737NG_XPNDR::ProcessSwitch Error sending SimConnect user object QVK-XPNDR.Ident"}},
};

// Each expected problem is the start of the logged line at its place.
void ExpectProblems(const Lines& logged, const Lines& expected) {
  ASSERT_EQ(logged.size(), expected.size()) << ::testing::PrintToString(logged);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(logged[i].rfind(expected[i], 0), 0u) << logged[i] << "\nexpected to start with\n" << expected[i];
  }
}

TEST(DeviceTable, InputsReachTheBoardAndTheSimulatorAndFailuresAreLoggedOnce) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Bench bench(row.panel);
    bench.AddBoard();
    if (!row.failBoard.empty()) bench.board->Fail(row.failBoard);
    if (!row.failSimulator.empty()) bench.simulator->Fail(row.failSimulator);
    row.input(bench);
    EXPECT_EQ(bench.board->Take(), row.board);
    EXPECT_EQ(bench.simulator->Take(), row.simulator);
    ExpectProblems(bench.ProblemsSinceMark(), row.problems);
  }
}

// A controller that is gone fails every command of its boards until they are
// dropped: the outage is one line, however many commands it swallows, and a
// board that takes commands again says how many were lost.
TEST(DeviceTable, ABoardOutageIsLoggedOnceAndItsEndWithTheCount) {
  for (Panel panel : {Panel::MultiCom, Panel::SingleCom, Panel::Transponder}) {
    Bench bench(panel);
    bench.AddBoard();
    const std::string connector = std::to_string(bench.Connector());
    SCOPED_TRACE(connector);
    bench.board->Fail("", RecordingBoard::kForever, platform::kWSANOTINITIALISED);
    bench.device->Event_AvionicsMasterSwitch(true);
    bench.device->Event_PanelLight(true);
    std::size_t dropped = 0;
    for (const std::string& command : bench.board->Take()) dropped += command.find(" (dropped)") != std::string::npos;
    ASSERT_GE(dropped, 2u);
    Lines problems = bench.ProblemsSinceMark();
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find(" not sent, error 10093 ("), std::string::npos) << problems[0];

    bench.board->Fail("", 0);
    bench.Mark();
    bench.device->Event_PanelLight(false);
    ExpectProblems(bench.ProblemsSinceMark(), {kDropped + connector + ": commands get through again, " +
                                               std::to_string(dropped) + " were not sent"});
  }
}

// A link that is broken when a device registers: one line for the whole
// registration, none for the withdrawal as the device goes.
TEST(DeviceTable, FailedRegistrationsAreLoggedOncePerBatch) {
  struct Case {
    Panel panel;
    std::string problem;
  };
  const Case cases[] = {
      {Panel::MultiCom,
       "2 CDevice_QVK_737NG_MCOMM::RegisterSimConnectData Error registering the COM data and events: 15 of 15 "
       "SimConnect calls failed, the first (COM ACTIVE FREQUENCY:1) with 80004005"},
      {Panel::SingleCom,
       "2 CDevice_QVK_737NG_SINGLE::RegisterSimConnectData Error registering the radio menu, data and events: 40 of "
       "40 SimConnect calls failed, the first (the reset menu item) with 80004005"},
      {Panel::Transponder,
       "2 CDevice_QVK_737NG_XPNDR::RegisterSimConnectData Error registering the transponder data and events: 8 of 8 "
       "SimConnect calls failed, the first (TRANSPONDER AVAILABLE) with 80004005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    Bench bench(c.panel, [](RecordingSimulator& simulator) { simulator.Fail("", RecordingSimulator::kForever); });
    ExpectProblems(bench.ProblemsSinceMark(), {c.problem});
    bench.simulator->Take();
    bench.Mark();
    bench.device.reset();
    const Lines withdrawal = bench.simulator->Take();
    ASSERT_FALSE(withdrawal.empty());
    EXPECT_EQ(withdrawal.back().rfind("ClearDataDefinition ", 0), 0u) << withdrawal.back();
    EXPECT_TRUE(bench.ProblemsSinceMark().empty()) << ::testing::PrintToString(bench.ProblemsSinceMark());
  }
}

}  // namespace

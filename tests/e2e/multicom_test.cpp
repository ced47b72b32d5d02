// The multi-COM panel end to end: the stand-in's COM radios on the virtual panel.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// One display line the panels received: its arrival (ms) and the line.
struct DisplayLine {
  long long ms = 0;
  bool exact = true;  // false: it came in one read with a later line and arrived no later than ms
  std::string line;
};

class MultiComTest : public ProgramFixture {
 protected:
  // The display lines the panels received since their log was cleared.
  std::vector<DisplayLine> DisplayLines() {
    std::vector<DisplayLine> lines;
    for (const std::string& entry : panels->Control().Command("log times")) {
      // "LOG <seq> <ms> <line>", or "<=<ms>" for a line that arrived no later
      std::istringstream words(entry);
      std::string kind, sequence, line;
      long long ms = 0;
      if (!(words >> kind >> sequence) || kind != "LOG") continue;
      words.get();
      const bool exact = words.peek() != '<';
      if (!exact) words.ignore(2);
      if (!(words >> ms)) continue;
      words.get();  // the blank before the line, which may hold blanks itself
      std::getline(words, line);
      if (line.find(":7SEGMENT:") != std::string::npos) lines.push_back({ms, exact, line});
    }
    return lines;
  }

  // The controller gets 4 ms before and after every display write: 8 ms
  // between two of them. Arrivals are the kernel's, in whole milliseconds
  // (so 8 ms may read as 7). Lines the stand-in read together with a later
  // one only arrived no later than their time: the room is checked between
  // lines whose arrival is known, n writes apart needing n times the room.
  static void ExpectDisplaySpacing(const std::vector<DisplayLine>& lines) {
    std::optional<std::size_t> known;  // the last line whose arrival is known
    std::size_t checked = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].exact) continue;
      if (known) {
        const long long writes = static_cast<long long>(i - *known);
        EXPECT_GE(lines[i].ms - lines[*known].ms, 8 * writes - 1)
            << writes << " writes from " << lines[*known].line << " to " << lines[i].line;
        checked += i - *known;
      }
      known = i;
    }
    if (lines.size() < 2) return;
    EXPECT_GT(checked, 0u) << "no two display lines with a known arrival";
    auto first = std::find_if(lines.begin(), lines.end(), [](const DisplayLine& l) { return l.exact; });
    auto last = std::find_if(lines.rbegin(), lines.rend(), [](const DisplayLine& l) { return l.exact; });
    if (first == lines.end() || first == last.base() - 1) return;
    const double mean = static_cast<double>((last->ms - first->ms)) / static_cast<double>(last.base() - 1 - first);
    EXPECT_GE(mean, 7.5);
  }

  void ExpectDigits(const std::string& digits) {
    EXPECT_EQ(Panels("wait 5000 digits 1 " + digits), "ok digits \"" + digits + "\"");
  }
};

TEST_F(MultiComTest, MirrorsAndTunesComRadios) {
  StartAll();
  ExpectDigits("118.000118.025");
  EXPECT_EQ(Panels("wait 5000 led 1 9 on"), "ok led on");

  Panels("click 1 1");  // transfer
  ExpectDigits("118.025118.000");

  Panels("turn 1 2 1");  // whole MHz up
  ExpectDigits("118.025119.000");
  EXPECT_EQ(Sim("get \"COM STANDBY FREQUENCY:1\" MHz"), "ok 119");

  Panels("click 1 4");  // channel 4: COM2
  ExpectDigits("124.850121.500");
  EXPECT_EQ(Panels("wait 5000 led 1 10 on"), "ok led on");
  EXPECT_EQ(Panels("led 1 9"), "ok off");
  EXPECT_NE(test_support::ReadFile(Ini()).find("120482=4"), std::string::npos);

  ASSERT_EQ(Sim("set \"AVIONICS MASTER SWITCH\" 0"), "ok 0");
  EXPECT_EQ(Panels("wait 5000 led 1 10 off"), "ok led off");
  ExpectDigits("");
  ASSERT_EQ(Sim("set \"AVIONICS MASTER SWITCH\" 1"), "ok 1");
  ExpectDigits("124.850121.500");
  EXPECT_EQ(Panels("wait 5000 led 1 10 on"), "ok led on");
}

// However many items one data message holds, the panel's windows are written
// once each, so a press right after it reaches the simulator at once.
TEST_F(MultiComTest, AHugeDataMessageDoesNotHoldUpInputs) {
  StartAll();
  ExpectDigits("118.000118.025");
  ASSERT_EQ(Sim("events clear"), "ok");
  ASSERT_EQ(Panels("log clear"), "ok cleared");
  ASSERT_EQ(Sim("burst 401 4000"), "ok 1");
  Panels("click 1 1");
  EXPECT_EQ(Sim("wait event COM_STBY_RADIO_SWAP").rfind("ok ", 0), 0u);
  ExpectDigits("118.025118.000");
  // The message and the transfer wrote the two windows a few times at most;
  // a write per item would have been thousands, 8 ms each, ahead of the press.
  EXPECT_LT(DisplayLines().size(), 10u);
}

// Two panels, one on COM1 and one on COM2, each window changing: a transfer
// pressed while those writes go out reaches the simulator before they end,
// and the writes keep their spacing.
TEST_F(MultiComTest, AnInputGoesThroughWhileBothPanelsAreWritten) {
  StartSimulator();
  StartPanels("1=5002,2=5002");
  Configure();
  ASSERT_TRUE(platform::WritePrivateProfileString("Board", "120482", "3", Ini()));
  ASSERT_TRUE(platform::WritePrivateProfileString("Board", "220482", "4", Ini()));
  StartProgram();
  ASSERT_EQ(Sim("wait clients 1"), "ok 1");
  ASSERT_EQ(Sim("wait addon About..."), "ok 1 3");
  ASSERT_EQ(Sim("sim start"), "ok running");
  ExpectDigits("118.000118.025");
  ASSERT_EQ(Panels("wait 5000 digits 2 124.850121.500"), "ok digits \"124.850121.500\"");
  ASSERT_EQ(Sim("events clear"), "ok");
  ASSERT_EQ(Panels("log clear"), "ok cleared");

  // Three messages, each with all four frequencies, the last 10 kHz up.
  ASSERT_EQ(Sim("burst 401 4 3 5"), "ok 1");
  ASSERT_EQ(Panels("wait 5000 log :7SEGMENT:").rfind("ok ", 0), 0u);
  const Clock::time_point firstWrite = Clock::now();
  Panels("click 1 1");
  ASSERT_EQ(Sim("wait event COM_STBY_RADIO_SWAP").rfind("ok ", 0), 0u);
  const Clock::time_point swapped = Clock::now();
  ASSERT_EQ(Panels("wait 5000 digits 2 124.860121.510"), "ok digits \"124.860121.510\"");

  std::vector<DisplayLine> lines = DisplayLines();
  ASSERT_FALSE(lines.empty());
  // The burst's writes, up to the last one of panel 2 (panel 1 goes on with
  // the transferred frequencies).
  std::size_t last = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].line.rfind("B2:7SEGMENT:", 0) == 0) last = i;
  }
  // Measures what the pacing promises: an input does not wait for the
  // display writes queued before it, which take their rooms (4 ms each).
  const auto writesTook = std::chrono::milliseconds(lines[last].ms - lines.front().ms);
  EXPECT_GE(writesTook, std::chrono::milliseconds(21));  // four windows at least
  EXPECT_LT(swapped - firstWrite, writesTook)
      << "the transfer reached the simulator "
      << std::chrono::duration_cast<std::chrono::milliseconds>(swapped - firstWrite).count()
      << " ms after the first write; the writes took " << writesTook.count() << " ms";
  ExpectDisplaySpacing(lines);
}

// The simulator sends 2000 COM1 changes as fast as it can: they are all
// handled within a second, the panel shows the last one at once, no older
// frequency is ever written after a newer one, and the spacing holds.
TEST_F(MultiComTest, AFloodOfFrequenciesLeavesNoBacklog) {
  StartAll("1=5002");
  ExpectDigits("118.000118.025");
  ASSERT_EQ(Panels("log clear"), "ok cleared");

  const Clock::time_point start = Clock::now();
  // Active and standby of COM1, 5 kHz more in each message.
  ASSERT_EQ(Sim("burst 401 2 2000 5"), "ok 1");
  ASSERT_EQ(Panels("wait 5000 digits 1 127.995128.020"), "ok digits \"127.995128.020\"");
  const Clock::time_point shown = Clock::now();
  // Measures the promise of a second, with room for a loaded machine and the
  // sanitizers: a write for each message, 8 ms apart, would take 16 s.
  EXPECT_LT(shown - start, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(shown - start).count() << " ms";

  const std::vector<DisplayLine> lines = DisplayLines();
  std::map<std::string, double> newest;  // window → last frequency written
  for (const DisplayLine& written : lines) {
    const std::size_t value = written.line.rfind(':');
    const std::string window = written.line.substr(0, value);
    const double mhz = std::atof(written.line.substr(value + 1).c_str());  // a blank window reads 0
    auto seen = newest.find(window);
    if (seen != newest.end()) {
      EXPECT_GT(mhz, seen->second) << "stale " << written.line;
    }
    newest[window] = mhz;
  }
  ExpectDisplaySpacing(lines);
}

}  // namespace
}  // namespace e2e

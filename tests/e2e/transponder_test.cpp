// The transponder end to end: the stand-in's squawk code on the virtual panel
// in connector 5 of the default layout, the keypad and the panel's switches
// reaching the stand-in.
#include <sstream>

#include "e2e/program_fixture.h"

namespace e2e {
namespace {

class TransponderTest : public ProgramFixture {
 protected:
  void ExpectWindow(const std::string& digits) {
    EXPECT_EQ(Panels("wait 5000 digits 5 \"" + digits + "\""), "ok digits \"" + digits + "\"");
  }
  void Keys(const std::string& digits) {
    for (char digit : digits) Click(digit - '0' + 1);
  }
  void Click(int switchNumber) { EXPECT_EQ(Panels("click 5 " + std::to_string(switchNumber)).rfind("ok sent", 0), 0u); }
  // "NAME DATA KIND" of every transponder event the stand-in received (the
  // other panels of the layout have events of their own).
  std::vector<std::string> SimEvents() {
    std::vector<std::string> events;
    for (const std::string& line : sim->Control().Command("events")) {
      std::istringstream words(line);
      std::string kind, sequence, client, name, data, result;
      if (words >> kind >> sequence >> client >> name >> data >> result && kind == "event" &&
          (name == "XPNDR_SET" || name.rfind("QVK-XPNDR.", 0) == 0)) {
        events.push_back(name + " " + data + " " + result);
      }
    }
    return events;
  }
};

TEST_F(TransponderTest, SquawksIdentsAndFollowsTheAvionics) {
  StartAll();
  ExpectWindow("1200");
  // The switch report asked for at start tells the stand-in where the rotaries stand.
  ASSERT_EQ(Sim("wait event QVK-XPNDR.Mode 1").rfind("ok ", 0), 0u);
  EXPECT_EQ(SimEvents(), (std::vector<std::string>{"QVK-XPNDR.Ident 0 custom", "QVK-XPNDR.Status 1 custom",
                                                   "QVK-XPNDR.Position 1 custom", "QVK-XPNDR.Mode 1 custom"}));

  ASSERT_EQ(Sim("set TRANSPONDER CODE:1 0x7000"), "ok 0x7000");
  ExpectWindow("7000");
  Keys("1200");
  ExpectWindow("1200");
  EXPECT_EQ(Sim("get TRANSPONDER CODE:1"), "ok 0x1200");

  // Clear, a new code, and clear again at once: the code before it comes back.
  Click(9);
  ExpectWindow("0000");
  Keys("4567");
  ExpectWindow("4567");
  EXPECT_EQ(Sim("get TRANSPONDER CODE:1"), "ok 0x4567");
  Click(9);
  ExpectWindow("1200");
  EXPECT_EQ(Sim("get TRANSPONDER CODE:1"), "ok 0x1200");

  ASSERT_EQ(Sim("events clear"), "ok");
  Click(10);                                                // ident
  EXPECT_EQ(Panels("press 5 19").rfind("ok sent", 0), 0u);  // mode rotary to its third position
  ASSERT_EQ(Sim("wait event QVK-XPNDR.Mode 3").rfind("ok ", 0), 0u);
  EXPECT_EQ(SimEvents(), (std::vector<std::string>{"QVK-XPNDR.Ident 1 custom", "QVK-XPNDR.Ident 0 custom",
                                                   "QVK-XPNDR.Mode 3 custom"}));

  ASSERT_EQ(Sim("set \"AVIONICS MASTER SWITCH\" 0"), "ok 0");
  ExpectWindow("");
  ASSERT_EQ(Sim("set \"AVIONICS MASTER SWITCH\" 1"), "ok 1");
  ExpectWindow("1200");
}

}  // namespace
}  // namespace e2e

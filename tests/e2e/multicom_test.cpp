// The multi-COM panel end to end: the stand-in's COM radios on the virtual panel.
#include "e2e/program_fixture.h"

namespace e2e {
namespace {

class MultiComTest : public ProgramFixture {
 protected:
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
  ASSERT_EQ(Sim("burst 401 4000"), "ok 1");
  const auto pressed = std::chrono::steady_clock::now();
  Panels("click 1 1");
  EXPECT_EQ(Sim("wait event COM_STBY_RADIO_SWAP").rfind("ok ", 0), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1s);
  ExpectDigits("118.025118.000");
}

}  // namespace
}  // namespace e2e

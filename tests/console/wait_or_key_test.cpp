// WaitOrKey on a fake clock: 18 × n + n ÷ 5 (rounded) ticks, or until a key, which stays.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/console/console_fakes.h"

namespace varlisk {
namespace {

using testing::ConsoleRig;

struct WaitCase {
  int16_t seconds;
  uint32_t ticks;
};

// Shown by the test runner: the seconds asked for and the ticks waited.
std::string CaseName(const WaitCase& c) {
  return (c.seconds < 0 ? "Minus" + std::to_string(-c.seconds) : std::to_string(c.seconds)) +
         "SecondsWait" + std::to_string(c.ticks) + "Ticks";
}
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class WaitOrKeyTicks : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitOrKeyTicks, WaitsThatManyTicks) {
  ConsoleRig rig(true);
  rig.keys.KeepOpen(true);
  rig.console.WaitOrKey(GetParam().seconds);
  EXPECT_EQ(rig.bios.timer.Ticks(), GetParam().ticks);
  EXPECT_EQ(rig.test.clock.NowMicros(), BiosTimer::MicrosOfTick(GetParam().ticks));
}

INSTANTIATE_TEST_SUITE_P(Console, WaitOrKeyTicks,
                         ::testing::Values(WaitCase{1, 18}, WaitCase{2, 36}, WaitCase{3, 55},
                                           WaitCase{4, 73}, WaitCase{5, 91}, WaitCase{10, 182},
                                           WaitCase{0, 0}, WaitCase{-3, 0}),
                         [](const auto& info) { return CaseName(info.param); });

TEST(WaitOrKey, ReturnsAtOnceOnAWaitingKeyAndLeavesIt) {
  ConsoleRig rig(true);
  rig.keys.Type("y");
  rig.console.WaitOrKey(1);
  EXPECT_EQ(rig.test.clock.NowMicros(), 0);
  EXPECT_EQ(rig.console.ReadKey(), "y");
}

TEST(WaitOrKey, ReturnsWhenAKeyArrivesAndTheKeyGoesToReadLine) {
  ConsoleRig rig(true);
  rig.keys.Type("n", 500'000);
  rig.keys.Type("ame\r", 600'000);
  rig.console.WaitOrKey(1);
  EXPECT_EQ(rig.test.clock.NowMicros(), 500'000);
  EXPECT_EQ(rig.console.ReadLine(""), "name");
}

TEST(WaitOrKey, EndedInputStillWaitsTheTime) {
  ConsoleRig rig(false);  // redirected and at its end: no key will come, the time still passes
  rig.console.WaitOrKey(1);
  EXPECT_EQ(rig.bios.timer.Ticks(), 18u);
}

}  // namespace
}  // namespace varlisk

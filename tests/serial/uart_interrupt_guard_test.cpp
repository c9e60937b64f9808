// Which port accesses run with interrupts disabled: the interrupt flag at every access of the
// open, the rate and the queueing of bytes, whatever the caller's flag was, and the flag after
// each call. An access that leaves its guard lets the handler in halfway through a sequence.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250_registers.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/serial_rig.h"

namespace varlisk {
namespace {

using namespace uart;
using testing::SerialRig;

// One expected access: the register (an offset from the port base, or an 8259 port), read or
// write, and whether it stands inside the guard.
struct Step {
  int reg;
  bool write;
  bool guarded;
};
constexpr int kMask = -1;  // the 8259's mask register

struct GuardCase {
  const char* name;
  // Brings the port to where the call starts (not recorded).
  std::function<void(SerialRig&)> prepare;
  std::function<void(SerialRig&)> call;
  std::vector<Step> steps;
};

void OpenWithTheIrqMasked(SerialRig& rig) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  // The handler stays out, so that only the call's own accesses are recorded.
  rig.machine.io.Out8(pic::kDataPort, rig.machine.io.In8(pic::kDataPort) | 0x10);
}

const GuardCase kCases[] = {
    {"Open",
     [](SerialRig&) {},
     [](SerialRig& rig) { EXPECT_EQ(rig.Open(), kUartOpened); },
     {
         {kInterruptEnable, false, false},  // saved IER
         {kInterruptEnable, true, false},   // presence test
         {kInterruptEnable, false, false},
         {kMask, false, true},  // mask the IRQ
         {kMask, true, true},
         {kModemControl, false, true},
         {kModemControl, true, true},
         {kInterruptEnable, true, true},
         {kMask, false, true},  // unmask it
         {kMask, true, true},
     }},
    {"SetRate",
     OpenWithTheIrqMasked,
     [](SerialRig& rig) { rig.driver.UartSetRate(2400); },
     {
         {kLineControl, false, true},
         {kLineControl, true, true},
         {kData, true, true},  // the divisor, one word
         {kData + 1, true, true},
         {kLineControl, false, true},
         {kLineControl, true, true},
     }},
    {"PutBytes",
     OpenWithTheIrqMasked,
     [](SerialRig& rig) { rig.driver.UartSend("ab"); },
     {
         {kInterruptEnable, false, true},
         {kInterruptEnable, true, true},
         {kInterruptEnable, false, true},
         {kInterruptEnable, true, true},
     }},
};

// Shown by the test runner as the case's name.
void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << c.name;
}

class UartInterruptGuard
    : public ::testing::TestWithParam<std::tuple<GuardCase, bool /*caller's interrupts on*/>> {};

TEST_P(UartInterruptGuard, GuardedAccessesRunWithInterruptsOffAndTheCallEndsWithThemOn) {
  const auto& [c, callerOn] = GetParam();
  SerialRig rig;
  rig.machine.ResizeHeap(-4096);
  c.prepare(rig);
  if (callerOn) {
    rig.machine.cpu.Sti();
  } else {
    rig.machine.cpu.Cli();
  }
  rig.Record();
  c.call(rig);
  rig.StopRecording();
  EXPECT_TRUE(rig.machine.cpu.InterruptsEnabled());

  ASSERT_EQ(rig.accesses().size(), c.steps.size());
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& step = c.steps[i];
    const uint16_t port =
        step.reg == kMask ? pic::kDataPort : static_cast<uint16_t>(rig.base() + step.reg);
    EXPECT_EQ(rig.accesses()[i].port, port);
    EXPECT_EQ(rig.accesses()[i].write, step.write);
    // Outside the guard an access runs with the caller's flag.
    EXPECT_EQ(rig.interruptsEnabledAt()[i], !step.guarded && callerOn);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, UartInterruptGuard,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "CallerOn" : "CallerOff");
                         });

// The handler is entered with interrupts off and never turns them on.
TEST(UartInterruptGuardHandler, EveryAccessOfTheHandlerRunsWithInterruptsOff) {
  SerialRig rig;
  rig.machine.ResizeHeap(-4096);
  ASSERT_EQ(rig.Open(), kUartOpened);
  rig.Record();
  rig.line.Inject("xy");
  rig.RunFor(10'000);
  rig.driver.UartSend("z");
  rig.RunFor(10'000);
  rig.StopRecording();
  ASSERT_EQ(rig.driver.UartRxCount(), 2);
  size_t eois = 0;
  for (size_t i = 0; i < rig.accesses().size(); ++i) {
    const IoAccess& access = rig.accesses()[i];
    // UartSend's own IER accesses are guarded too; everything else here is the handler's.
    EXPECT_FALSE(rig.interruptsEnabledAt()[i]) << i << " port " << access.port;
    if (access.port == pic::kCommandPort) ++eois;
  }
  EXPECT_GE(eois, 2u);
}

}  // namespace
}  // namespace varlisk

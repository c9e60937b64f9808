// Rate, framing, DTR and carrier, as tables of what reaches the UART's registers.

#include <gtest/gtest.h>

#include "platform/devices/uart8250_registers.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/serial_rig.h"

namespace varlisk {
namespace {

using namespace uart;
using testing::SerialRig;

// Checks what the driver's line calls, and Tcq's framing call above them, leave in the UART's
// registers and pass on to the host line. The fixture opens the port first, so its tests start
// from a running driver. The tests that must prepare the line before the open build a rig of their
// own. Calls that are ignored count as much as those that act: they must leave rate, framing and
// registers as they were.
class UartLineControlTest : public ::testing::Test {
 protected:
  UartLineControlTest() {
    // The heap shrinks before the open so that DOS has memory to hand out.
    rig.machine.ResizeHeap(-4096);
    // EXPECT, because the ASSERT macros return from the function and cannot stand in a
    // constructor.
    EXPECT_EQ(rig.Open(), kUartOpened);
  }

  SerialRig rig;
};

// The divisor is 115200 / rate, rounded down: 57601 gives 1, 57600 gives 2. Rates above 65535 are
// ignored although the division would work, and so is 1, whose divisor of 115200 does not fit in
// 16 bits.
TEST_F(UartLineControlTest, RatesGiveDivisors) {
  struct Case {
    int32_t rate;
    uint16_t divisor;  // 0: no change from the 12 before
  };
  const Case cases[] = {
      {57600, 2},  {38400, 3}, {9600, 12}, {2400, 48}, {1200, 96},
      {300, 384},  {65535, 1}, {57601, 1}, {50, 2304}, {2, 57600},
      {115200, 0}, {65536, 0}, {1, 0},     {0, 0},     {-9600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Puts divisor 12 back before each case, so an ignored rate shows up as 12 and not as the
    // previous case's value.
    rig.driver.UartSetRate(9600);
    rig.line.found = {};
    rig.driver.UartSetRate(c.rate);
    EXPECT_EQ(rig.uart.divisor(), c.divisor == 0 ? 12 : c.divisor);
    // With the latch bit left on, the data and interrupt enable ports would still address the
    // divisor.
    EXPECT_EQ(rig.uart.lcr() & kLcrDivisorLatch, 0);
    EXPECT_TRUE(rig.machine.cpu.InterruptsEnabled());
  }
}

TEST_F(UartLineControlTest, RateIsOneWordWriteInsideAGuardedLatchSequence) {
  // 7 data bits with even parity give 0x1A, a value the sequence must bring back after setting and
  // clearing bit 7 (0x9A).
  rig.driver.UartSetFraming(2, 7, 1);
  rig.Record();
  rig.driver.UartSetRate(2400);
  const uint16_t lcr = rig.base() + kLineControl;
  // The divisor for 2400 is 48, so the word goes out as low byte 48 at the base port and high byte
  // 0 at the next.
  const std::vector<IoAccess> expected = {
      {lcr, 0x1A, false},     {lcr, 0x9A, true},
      {rig.base(), 48, true}, {static_cast<uint16_t>(rig.base() + 1), 0, true},
      {lcr, 0x9A, false},     {lcr, 0x1A, true}};
  ASSERT_EQ(rig.accesses().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rig.accesses()[i].port, expected[i].port) << i;
    EXPECT_EQ(rig.accesses()[i].value, expected[i].value) << i;
    EXPECT_EQ(rig.accesses()[i].write, expected[i].write) << i;
  }
  ASSERT_FALSE(rig.line.settingsApplied().empty());
  EXPECT_EQ(rig.line.settingsApplied().back().bitsPerSecond, 2400u);
}

TEST_F(UartLineControlTest, FramingGivesLineControlValues) {
  struct Case {
    int16_t parity, dataBits, stopBits;
    uint8_t lcr;
  };
  // Data bits less 5 go in bits 0-1, stop bits less 1 in bit 2, and parity 1 to 4 as 2 * parity -
  // 1 from bit 3 up. For {1, 7, 2} that is 0x02 + 0x04 + 0x08 = 0x0E.
  const Case cases[] = {
      {0, 8, 1, 0x03},
      {2, 7, 1, 0x1A},
      {2, 8, 1, 0x1B},
      {1, 7, 2, 0x0E},
      {3, 8, 1, 0x2B},
      {4, 8, 1, 0x3B},
      {0, 5, 1, 0x00},
      {0, 6, 2, 0x05},
      // Out of range: only the bits the formula keeps count.
      {5, 9, 3, 0x08},
      {0x0100, 0x0108, 0x0101, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.parity << " " << c.dataBits << " " << c.stopBits);
    rig.machine.io.Out8(rig.base() + kLineControl,
                        0xC0);  // latch and break on: cleared by the write
    rig.driver.UartSetFraming(c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(rig.uart.lcr(), c.lcr);
  }
}

// Only the first letter counts, in either case; an empty text or a letter other than S, M, E or O
// gives no parity.
TEST_F(UartLineControlTest, ComSetFramingTakesTheParityLetter) {
  struct Case {
    Text parity;
    uint8_t lcr;
  };
  const Case cases[] = {
      {"N", 0x03}, {"none", 0x03}, {"", 0x03},     {"s", 0x3B}, {"Space", 0x3B}, {"M", 0x2B},
      {"m", 0x2B}, {"e", 0x1B},    {"Even", 0x1B}, {"o", 0x0B}, {"X", 0x03},     {"\x84", 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parity);
    Text parity = c.parity;
    int16_t dataBits = 8;
    int16_t stopBits = 1;
    rig.tcq.ComSetFraming(parity, dataBits, stopBits);
    EXPECT_EQ(rig.uart.lcr(), c.lcr);
  }
}

TEST_F(UartLineControlTest, DtrAndCarrier) {
  rig.driver.UartSetDtr(0);
  EXPECT_EQ(rig.uart.mcr(), kMcrRts | kMcrOut2);
  EXPECT_FALSE(rig.line.control().dtr);
  // Any value but 0 raises DTR. RTS and OUT2 stay on both times; on a PC, OUT2 lets the UART's
  // interrupt through to the 8259.
  rig.driver.UartSetDtr(-7);
  EXPECT_EQ(rig.uart.mcr(), kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(rig.line.control().dtr);

  // The third flag moves against the fourth, so reading the wrong modem line would fail both
  // checks.
  rig.line.SetModemStatus(host::ModemStatus{true, true, false, true});
  EXPECT_EQ(rig.driver.UartCarrier(), kTrue);
  rig.line.SetModemStatus(host::ModemStatus{true, true, true, false});
  EXPECT_EQ(rig.driver.UartCarrier(), kFalse);
}

TEST(UartLineControlFound, FramingAndAnIgnoredRateLeaveTheHostRate) {
  SerialRig rig;
  rig.machine.ResizeHeap(-4096);
  // 230400 is faster than divisor 1 can express, so the host rate cannot be worked out again from
  // the UART's registers. It has to survive the framing change by itself.
  rig.line.found.settings = host::LineSettings{230400, 7, host::Parity::kEven, 1, false};
  ASSERT_EQ(rig.Open(), kUartOpened);
  Text parity = "N";
  int16_t dataBits = 8;
  int16_t stopBits = 1;
  rig.tcq.ComSetFraming(parity, dataBits, stopBits);
  rig.driver.UartSetRate(115200);  // ignored: the port keeps its rate
  ASSERT_FALSE(rig.line.settingsApplied().empty());
  EXPECT_EQ(rig.line.settingsApplied().back(),
            (host::LineSettings{230400, 8, host::Parity::kNone, 1, false}));
}

// Had these calls gone through, the port would have 0x0F and divisor 12. The carrier flag is up on
// the line, yet a closed port reports none.
TEST(UartLineControlClosed, CallsBeforeOpenChangeNothing) {
  SerialRig rig;
  rig.machine.ResizeHeap(-4096);
  rig.line.found.settings = host::LineSettings{1200, 7, host::Parity::kEven, 1, false};
  rig.line.SetModemStatus(host::ModemStatus{true, true, false, true});
  rig.Record();
  Text parity = "O";
  int16_t dataBits = 8;
  int16_t stopBits = 2;
  rig.tcq.ComSetFraming(parity, dataBits, stopBits);
  rig.driver.UartSetRate(9600);
  rig.driver.UartSetDtr(0);
  EXPECT_EQ(rig.driver.UartCarrier(), kFalse);
  EXPECT_TRUE(rig.accesses().empty());
  // The port opened afterwards runs with what its UART already had.
  ASSERT_EQ(rig.Open(), kUartOpened);
  // 0x1A is the 7 data bits and even parity found on the line, and 96 is 115200 / 1200; the open
  // changes neither.
  EXPECT_EQ(rig.uart.lcr(), 0x1A);
  EXPECT_EQ(rig.uart.divisor(), 96);
  EXPECT_TRUE(rig.line.settingsApplied().empty());
}

}  // namespace
}  // namespace varlisk

// Opening and closing a port: the presence test, the status codes, what is saved and put back.

#include <gtest/gtest.h>

#include "platform/devices/uart8250_registers.h"
#include "serial/uart_driver.h"
#include "serial/uart_port_table.h"
#include "tests/support/serial/serial_rig.h"

namespace varlisk {
namespace {

using namespace uart;
using testing::SerialRig;
using testing::SerialRigOptions;

// Every test gets its own rig through the constructor; tests that need other options or another
// amount of free DOS memory build a SerialRig of their own instead.
class UartOpenTest : public ::testing::Test {
 protected:
  explicit UartOpenTest(const SerialRigOptions& options = {}) : rig(options) {
    // The program's heap holds all free memory at start; hand some to DOS for the rings.
    rig.machine.ResizeHeap(-4096);
  }

  uint8_t In(uint16_t offset) { return rig.machine.io.In8(rig.base() + offset); }
  // Writes go through the machine's I/O ports, so a test can leave registers in a known state
  // before the driver looks at them.
  void Out(uint16_t offset, uint8_t value) { rig.machine.io.Out8(rig.base() + offset, value); }
  uint32_t FreeParagraphs() const { return rig.machine.dosMemory.FreeParagraphs(); }

  SerialRig rig;
};

// Each register starts with a value that differs from what open sets, so the saved copies can be
// told apart from the new settings.
TEST_F(UartOpenTest, OpenTakesThePortOver) {
  // DTR off and RTS on: this is where the savedMcr of kMcrRts below comes from.
  rig.line.found.control = host::ModemControl{false, true};
  Out(kInterruptEnable, kIerModemStatus);
  // IRQ 4 arrives at vector 8 + 4 = 0x0C.
  const FarPtr before = rig.machine.DosGetVector(0x0C);
  const uint32_t free = FreeParagraphs();

  ASSERT_EQ(rig.Open(1, 128, 16), kUartOpened);
  const UartState& state = rig.driver.state();
  EXPECT_EQ(state.program.openFlag, 1);
  EXPECT_EQ(state.program.savedIer, kIerModemStatus);
  EXPECT_EQ(state.program.savedMcr, kMcrRts);
  EXPECT_EQ(state.program.savedInterruptMask, pic::kBiosMask);
  EXPECT_EQ(state.program.savedVector, before);
  EXPECT_EQ(rig.machine.DosGetVector(0x0C), rig.driver.handlerAddress());
  EXPECT_EQ(rig.uart.mcr(), kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_EQ(rig.uart.ier(), kIerReceivedData);
  // A set bit in the 8259 mask blocks its line, so open clears bit 4 (0x10) to let IRQ 4 through
  // and leaves the other bits alone.
  EXPECT_EQ(rig.pic.mask(), pic::kBiosMask & ~0x10);
  EXPECT_EQ(rig.line.control(), (host::ModemControl{true, true}));
  // Blocks of (size / 16) + 1 paragraphs, each with its 16-byte header.
  EXPECT_EQ(rig.machine.dosMemory.BlockParagraphs(state.handler.receive.buffer), 9);
  EXPECT_EQ(rig.machine.dosMemory.BlockParagraphs(state.handler.transmit.buffer), 2);
  // 128 / 16 + 1 = 9 and 16 / 16 + 1 = 2 paragraphs, plus one header paragraph for each block: 13
  // in all.
  EXPECT_EQ(free - FreeParagraphs(), 9u + 1 + 2 + 1);
  EXPECT_EQ(state.handler.receive.size, 128);
  EXPECT_EQ(state.handler.transmit.size, 16);
}

// The division rounds down before the one is added, so 15 bytes need one paragraph but 16 already
// need two. The largest size gives 65535 / 16 + 1 = 4096, which still fits the 16-bit count.
TEST(UartBlocks, ParagraphsPerSize) {
  struct Case {
    uint16_t size;
    uint16_t paragraphs;
  };
  for (const Case& c :
       {Case{1, 1}, Case{15, 1}, Case{16, 2}, Case{128, 9}, Case{32767, 2048}, Case{65535, 4096}}) {
    EXPECT_EQ(BufferParagraphs(c.size), c.paragraphs) << c.size;
  }
}

// Ports 1 and 3 share IRQ 4 (vector 0x0C, mask bit 0x10), ports 2 and 4 share IRQ 3 (vector 0x0B,
// mask bit 0x08). Only the base address tells the two ports of a pair apart.
TEST(UartPorts, EachPortUsesItsAddressVectorAndMaskBit) {
  struct Case {
    int port;
    uint8_t vector;
    uint8_t maskBit;
  };
  for (const Case& c :
       {Case{1, 0x0C, 0x10}, Case{2, 0x0B, 0x08}, Case{3, 0x0C, 0x10}, Case{4, 0x0B, 0x08}}) {
    SCOPED_TRACE(c.port);
    SerialRigOptions options;
    options.uartPort = c.port;
    SerialRig rig(options);
    rig.machine.ResizeHeap(-4096);
    ASSERT_EQ(rig.Open(static_cast<int16_t>(c.port)), kUartOpened);
    // Port numbers start at 1, the table at index 0.
    EXPECT_EQ(rig.driver.state().handler.portBase, UartPortTable[c.port - 1].base);
    EXPECT_EQ(rig.driver.state().program.vectorNumber, c.vector);
    EXPECT_EQ(rig.driver.state().program.maskBit, c.maskBit);
    EXPECT_EQ(rig.machine.DosGetVector(c.vector), rig.driver.handlerAddress());
    EXPECT_EQ(rig.pic.mask(), pic::kBiosMask & ~c.maskBit);
    EXPECT_EQ(rig.uart.ier(), kIerReceivedData);
  }
}

// Two unread bytes lie in the receive ring, so a second open that reset the ring or swapped its
// buffer would show in the count or in the character read.
TEST_F(UartOpenTest, SecondOpenChangesNothing) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  rig.line.Inject("ab");
  rig.RunFor(100);
  ASSERT_EQ(rig.driver.UartRxCount(), 2);
  const uint64_t allocations = rig.machine.dosMemory.allocations();
  // Recording starts after the first open, whose own port accesses must not be counted.
  rig.Record();
  // A different port and different ring sizes are asked for: the open flag alone decides, whatever
  // the arguments.
  EXPECT_EQ(rig.Open(2, 16, 16), kUartAlreadyOpen);
  EXPECT_EQ(rig.SerialAccessCount(), 0u);
  EXPECT_EQ(rig.machine.dosMemory.allocations(), allocations);
  EXPECT_EQ(rig.driver.UartRxCount(), 2);
  EXPECT_EQ(rig.driver.UartGetChar(), "a");
}

TEST_F(UartOpenTest, PortOutsideOneToFourTouchesNoHardware) {
  // 0 and 5 lie just outside the range; the negative values catch a port number treated as
  // unsigned or checked only from above.
  for (const int16_t port : {int16_t{0}, int16_t{5}, int16_t{-1}, int16_t{-32768}}) {
    rig.Record();
    EXPECT_EQ(rig.Open(port), kUartNoSuchPort) << port;
    // The whole access list must be empty, so the range check comes before the presence test.
    EXPECT_TRUE(rig.accesses().empty()) << port;
  }
  EXPECT_EQ(rig.line.opens(), 0);
  EXPECT_EQ(rig.driver.state().program.openFlag, 0);
}

// A valid port number with no UART behind it gives the same status as a bad number. The vector and
// the interrupt mask must not have been changed by then.
TEST_F(UartOpenTest, NoUartAnsweringMeansStatusTwoAndNothingAllocated) {
  rig.line.present = false;
  const uint64_t allocations = rig.machine.dosMemory.allocations();
  const FarPtr vector = rig.machine.DosGetVector(0x0C);
  EXPECT_EQ(rig.Open(), kUartNoSuchPort);
  EXPECT_EQ(rig.machine.dosMemory.allocations(), allocations);
  EXPECT_EQ(rig.machine.DosGetVector(0x0C), vector);
  EXPECT_EQ(rig.pic.mask(), pic::kBiosMask);
}

TEST_F(UartOpenTest, RefusedFirstBlockLeavesIerZeroAndTheRestUntouched) {
  // With both lines off, the modem control register reads 0 after the failure unless open had
  // already raised DTR, RTS or OUT2.
  rig.line.found.control = host::ModemControl{false, false};
  // Interrupts are enabled beforehand, so the zero found afterwards is open's doing: a failed open
  // does not put the old value back.
  Out(kInterruptEnable, kIerReceivedData);
  const FarPtr vector = rig.machine.DosGetVector(0x0C);
  const uint32_t free = FreeParagraphs();
  rig.machine.dosMemory.RefuseAllocations(1);
  EXPECT_EQ(rig.Open(), kUartNoMemory);
  EXPECT_EQ(rig.uart.ier(), 0);
  EXPECT_EQ(rig.uart.mcr(), 0);
  EXPECT_EQ(rig.pic.mask(), pic::kBiosMask);
  EXPECT_EQ(rig.machine.DosGetVector(0x0C), vector);
  EXPECT_EQ(FreeParagraphs(), free);
  EXPECT_EQ(rig.driver.state().program.openFlag, 0);
}

// The receive block is allocated first. When the transmit block is then refused, open must free
// the first one before it returns, and must not have touched the mask.
TEST_F(UartOpenTest, RefusedSecondBlockGivesTheFirstBack) {
  // The fixture's own rig has 4096 bytes free, enough for both blocks, so this test needs a
  // smaller one.
  SerialRig tight;
  // Room for the receive block (9 paragraphs and its header) but not for a second one.
  tight.machine.ResizeHeap(-16 * 10);
  const uint32_t free = tight.machine.dosMemory.FreeParagraphs();
  StatusCode status = -1;
  tight.driver.UartOpen(1, 128, 128, status);
  EXPECT_EQ(status, kUartNoMemory);
  EXPECT_EQ(tight.machine.dosMemory.FreeParagraphs(), free);
  EXPECT_TRUE(tight.machine.dosMemory.ChainIntact());
  EXPECT_EQ(tight.uart.ier(), 0);
  EXPECT_EQ(tight.pic.mask(), pic::kBiosMask);
}

// Size 0 would come out as 0 / 16 + 1 = 1 paragraph, so the size formula does not refuse it: open
// has to test for zero itself. The status is the one used for a lack of memory.
TEST_F(UartOpenTest, RingOfZeroBytesIsRefusedBeforeAnythingIsAllocated) {
  for (const auto& [rx, tx] : {std::pair<uint16_t, uint16_t>{0, 128}, {128, 0}, {0, 0}}) {
    const uint64_t allocations = rig.machine.dosMemory.allocations();
    EXPECT_EQ(rig.Open(1, rx, tx), kUartNoMemory);
    EXPECT_EQ(rig.machine.dosMemory.allocations(), allocations);
    EXPECT_EQ(rig.uart.ier(), 0);
    EXPECT_EQ(rig.pic.mask(), pic::kBiosMask);
  }
  // One byte is the smallest ring accepted, and the refusals before it leave the port free to be
  // opened.
  EXPECT_EQ(rig.Open(1, 1, 1), kUartOpened);
}

TEST_F(UartOpenTest, CloseRestoresWhatOpenFound) {
  rig.line.found.control = host::ModemControl{false, true};
  // Line status differs from the received-data enable that open sets, so a restored value cannot
  // be mistaken for a leftover one.
  Out(kInterruptEnable, kIerLineStatus);
  const FarPtr vector = rig.machine.DosGetVector(0x0C);
  ASSERT_EQ(rig.Open(), kUartOpened);
  rig.driver.UartClose();
  EXPECT_EQ(rig.driver.state().program.openFlag, 0);
  EXPECT_EQ(rig.uart.ier(), kIerLineStatus);
  EXPECT_EQ(rig.uart.mcr(), kMcrDtr | kMcrRts);  // DTR was on at close: it stays on
  EXPECT_EQ(rig.pic.mask(), pic::kBiosMask);
  EXPECT_EQ(rig.machine.DosGetVector(0x0C), vector);
}

// The register after close is the saved value with DTR added if DTR is on at that moment. For
// example, RTS saved and DTR still on gives DTR and RTS; OUT2, which open had set, goes off
// because it was not saved.
TEST_F(UartOpenTest, CloseKeepsDtrOnlyIfItIsOnNow) {
  struct Case {
    uint8_t mcrBeforeOpen;
    int dtrWhileOpen;  // -1: left as open set it
    uint8_t mcrAfterClose;
  };
  const Case cases[] = {
      {0x00, -1, kMcrDtr},    // off before, on now: stays on
      {0x00, 0, 0x00},        // turned off: back to off
      {kMcrDtr, 0, kMcrDtr},  // on before: back to on
      {kMcrRts, -1, kMcrDtr | kMcrRts},
      {kMcrOut1 | kMcrRts, 0, kMcrOut1 | kMcrRts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "MCR before " << int{c.mcrBeforeOpen} << ", DTR " << c.dtrWhileOpen);
    SerialRig port;
    port.machine.ResizeHeap(-4096);
    port.machine.io.Out8(port.base() + kModemControl, c.mcrBeforeOpen);
    StatusCode status = -1;
    port.driver.UartOpen(1, 128, 128, status);
    ASSERT_EQ(status, kUartOpened);
    if (c.dtrWhileOpen >= 0) port.driver.UartSetDtr(static_cast<int16_t>(c.dtrWhileOpen));
    port.driver.UartClose();
    EXPECT_EQ(port.uart.mcr(), c.mcrAfterClose);
    // The line must see the same DTR level as the register shows.
    EXPECT_EQ(port.line.control().dtr, (c.mcrAfterClose & kMcrDtr) != 0);
  }
}

// Open turns 0xF8 into 0xE8 by clearing bit 4. Close puts only that bit back into the mask it
// finds, 0x03 | 0x10 = 0x13; writing back the whole saved mask would undo the other program's
// change.
TEST_F(UartOpenTest, CloseChangesOnlyThePortsOwnMaskBit) {
  rig.machine.io.Out8(pic::kDataPort, 0xF8);  // IRQ 4 masked before open
  ASSERT_EQ(rig.Open(), kUartOpened);
  EXPECT_EQ(rig.pic.mask(), 0xE8);
  rig.machine.io.Out8(pic::kDataPort, 0x03);  // another program changes the other bits
  rig.driver.UartClose();
  EXPECT_EQ(rig.pic.mask(), 0x13);
}

TEST_F(UartOpenTest, CloseWithoutOpenDoesNothing) {
  rig.Record();
  rig.driver.UartClose();
  EXPECT_TRUE(rig.accesses().empty());
}

// Close leaves the ring counts readable but stops reads from taking anything; only the next open
// sets the counts to zero.
TEST_F(UartOpenTest, CountsSurviveCloseAndReopenEmptiesTheRings) {
  ASSERT_EQ(rig.OpenWithBytesInBothRings("xyz", "abcd"), kUartOpened);
  rig.driver.UartClose();
  EXPECT_EQ(rig.driver.UartRxCount(), 3);
  // Not compared with 4, which leaves room for bytes that have already gone from the ring to the
  // UART.
  EXPECT_GT(rig.driver.UartTxCount(), 0);
  EXPECT_EQ(rig.driver.UartGetChar(), "");  // closed: nothing is taken
  EXPECT_EQ(rig.driver.UartRxCount(), 3);
  // Kept so that the old block can still be looked up after the reopen has replaced it in the
  // state.
  const uint16_t oldReceive = rig.driver.state().handler.receive.buffer;
  ASSERT_EQ(rig.Open(), kUartOpened);
  EXPECT_EQ(rig.driver.UartRxCount(), 0);
  EXPECT_EQ(rig.driver.UartTxCount(), 0);
  // The old blocks stay allocated; open asked DOS for new ones.
  EXPECT_NE(rig.driver.state().handler.receive.buffer, oldReceive);
  EXPECT_GT(rig.machine.dosMemory.BlockParagraphs(oldReceive), 0);
}

}  // namespace
}  // namespace varlisk

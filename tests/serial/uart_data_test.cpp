// Bytes through the rings: the handler, UartGetChar, UartSend and UartSendLine.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/devices/uart8250_registers.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/numbered_bytes.h"
#include "tests/support/serial/serial_rig.h"

namespace varlisk {
namespace {

using namespace uart;
using testing::NumberedBytes;
using testing::SerialRig;
using testing::SerialRigOptions;

class UartDataTest : public ::testing::Test {
 protected:
  explicit UartDataTest(const SerialRigOptions& options = {}) : rig(options) {
    rig.machine.ResizeHeap(-8192);
  }

  std::string TakeAll() {
    std::string got;
    for (Text c = rig.driver.UartGetChar(); !c.empty(); c = rig.driver.UartGetChar()) got += c;
    return got;
  }
  void SetRate(int32_t rate) { rig.driver.UartSetRate(rate); }

  SerialRig rig;
};

TEST_F(UartDataTest, ReceivedBytesArriveInOrder) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  EXPECT_EQ(rig.driver.UartGetChar(), "");
  rig.line.Inject("hello, world");
  rig.RunFor(100);
  EXPECT_EQ(rig.driver.UartRxCount(), 12);
  EXPECT_EQ(TakeAll(), "hello, world");
  EXPECT_EQ(rig.driver.UartRxCount(), 0);
}

TEST_F(UartDataTest, RingWrapsAround) {
  ASSERT_EQ(rig.Open(1, 16, 16), kUartOpened);
  // 12 in, 12 out, over and over: head and tail pass the end of the 16-byte ring again and again.
  const std::string bytes = NumberedBytes(0, 120);
  std::string got;
  bool wrapped = false;
  for (size_t sent = 0; sent < bytes.size(); sent += 12) {
    rig.line.Inject(bytes.substr(sent, 12));
    rig.RunFor(100);
    const UartRing& ring = rig.driver.state().handler.receive;
    EXPECT_EQ(ring.count, 12);
    EXPECT_EQ(ring.head, (ring.tail + ring.count) % ring.size);
    wrapped = wrapped || ring.head < ring.tail;
    got += TakeAll();
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(got, bytes);
}

TEST_F(UartDataTest, FullRingDropsEachFurtherByteAfterReadingIt) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  const std::string bytes = NumberedBytes(0, 131);
  rig.line.Inject(bytes);
  rig.RunFor(1000);
  EXPECT_EQ(rig.line.waitingToArrive(), 0u);  // all read from the UART
  EXPECT_EQ(rig.uart.receiveHeld(), 0u);
  EXPECT_EQ(rig.driver.UartRxCount(), 128);
  EXPECT_EQ(TakeAll(), bytes.substr(0, 128));
}

// Many bytes already there when a wait that only a key or a tick ends idles once (a host line's
// read-ahead): the one idle step hands them all to the handler, which fills the ring in order and
// drops what does not fit, as it does when they come one idle step at a time; bytes due later
// stay on the line.
TEST(UartDataInOneIdleStep, RingFillsInOrderAndDropsWhenFull) {
  SerialRigOptions fifo;
  fifo.uart.chip = UartChip::k16550;
  fifo.uart.fifosLeftEnabled = true;
  fifo.uart.fifoTriggerBits = 0x00;  // one byte
  struct Case {
    const char* name;
    SerialRigOptions options;
    uint16_t ringSize;
    size_t alreadyInRing;
    size_t arriving;
    size_t dueLater;
  };
  const Case cases[] = {
      {"all fit", {}, 128, 0, 100, 0},
      {"full ring drops the rest", {}, 16, 0, 40, 0},
      {"ring partly full", {}, 16, 12, 20, 0},
      {"with the FIFOs on", fifo, 16, 0, 60, 0},
      {"later bytes wait for their time", {}, 128, 0, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialRig rig(c.options);
    rig.machine.ResizeHeap(-8192);
    ASSERT_EQ(rig.Open(1, c.ringSize, 16), kUartOpened);
    const std::string bytes = NumberedBytes(0, c.alreadyInRing + c.arriving);
    rig.line.Inject(bytes.substr(0, c.alreadyInRing));
    rig.RunFor(100);
    ASSERT_EQ(rig.driver.UartRxCount(), static_cast<uint16_t>(c.alreadyInRing));
    rig.line.Inject(bytes.substr(c.alreadyInRing));
    rig.line.Inject(std::string(c.dueLater, 'x'), rig.machine.NowMicros() + 500);
    const int64_t start = rig.machine.NowMicros();
    const int64_t waitsBefore = rig.test.waiter.waits();

    rig.machine.Idle(100, Machine::IdleDelivery::kAllThatIsThere);

    EXPECT_EQ(rig.test.waiter.waits(), waitsBefore);  // nothing waited for: all was there
    EXPECT_EQ(rig.machine.NowMicros(), start);
    EXPECT_EQ(rig.line.waitingToArrive(), c.dueLater);
    const size_t kept = std::min<size_t>(bytes.size(), c.ringSize);
    EXPECT_EQ(rig.driver.UartRxCount(), static_cast<uint16_t>(kept));
    std::string got;
    for (Text b = rig.driver.UartGetChar(); !b.empty(); b = rig.driver.UartGetChar()) got += b;
    EXPECT_EQ(got, bytes.substr(0, kept));
  }
}

// A program that reads between its idle steps gets its turn after every character, so even a
// small ring keeps up with bytes that are all there at once.
TEST_F(UartDataTest, AReaderThatIdlesBetweenCharactersLosesNone) {
  ASSERT_EQ(rig.Open(1, 16, 16), kUartOpened);
  const std::string bytes = NumberedBytes(0, 40);
  rig.line.Inject(bytes);
  std::string got;
  for (int step = 0; step < 100 && got.size() < bytes.size(); ++step) {
    rig.machine.Idle(100);
    got += TakeAll();
  }
  EXPECT_EQ(got, bytes);
}

TEST_F(UartDataTest, LineErrorsAreAcknowledgedAndTheByteKept) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  rig.machine.io.Out8(rig.base() + kInterruptEnable,
                      kIerReceivedData | kIerLineStatus | kIerModemStatus);
  rig.line.InjectChar('p', host::line_error::kParity);
  rig.line.InjectBreak();
  rig.line.SetModemStatus(host::ModemStatus{false, false, false, false});
  rig.RunFor(20'000);
  EXPECT_EQ(TakeAll(), std::string("p\0", 2));
  EXPECT_EQ(rig.uart.PeekInterruptId(), kIirNonePending);
  EXPECT_FALSE(rig.uart.pinHigh());
}

TEST_F(UartDataTest, OneEndOfInterruptPerEntryWhateverItServed) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  rig.machine.io.Out8(rig.base() + kInterruptEnable, kIerReceivedData | kIerLineStatus);
  rig.line.InjectChar('e', host::line_error::kFraming);
  rig.Record();
  const uint64_t before = rig.machine.cpu.hardwareInterruptsTaken();
  rig.RunFor(100);
  size_t eois = 0;
  for (const IoAccess& a : rig.accesses()) eois += (a.port == 0x20 && a.write) ? 1 : 0;
  EXPECT_EQ(rig.machine.cpu.hardwareInterruptsTaken() - before, 1u);  // line status and data
  EXPECT_EQ(eois, 1u);
  EXPECT_EQ(rig.pic.inService(), 0);
}

TEST_F(UartDataTest, SendGoesOutThroughTransmitterEmptyInterrupts) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  SetRate(9600);
  rig.driver.UartSend("abc");
  EXPECT_EQ(rig.uart.ier(), kIerReceivedData | kIerTransmitterEmpty);
  rig.RunFor(10'000);
  EXPECT_EQ(rig.line.SentBytes(), "abc");
  EXPECT_EQ(rig.driver.UartTxCount(), 0);
  // The handler found the ring empty and turned the transmit interrupt off, bit 0 kept.
  EXPECT_EQ(rig.uart.ier(), kIerReceivedData);
}

TEST_F(UartDataTest, SendOf300BytesInto128ReturnsAfterTheHandlerSentAtLeast172) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  SetRate(38400);
  const std::string bytes = NumberedBytes(0, 300);
  rig.driver.UartSend(bytes);
  // Bytes count as sent once they have left the ring for the UART.
  EXPECT_EQ(rig.driver.UartTxCount(), 128);
  EXPECT_GE(rig.line.sent().size() + 2, 172u);  // THR and the shift register hold two more
  rig.RunFor(50'000);
  EXPECT_EQ(rig.line.SentBytes(), bytes);
}

TEST_F(UartDataTest, SendLineAddsCrLfAndEmptyTextSendsNothing) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  rig.line.SetReadyToTransmit(false);  // keep the bytes in the ring to look at them
  rig.driver.UartSendLine("");
  rig.driver.UartSend("");
  EXPECT_EQ(rig.driver.UartTxCount(), 0);
  EXPECT_EQ(rig.uart.ier(), kIerReceivedData);
  rig.driver.UartSendLine("ok");
  rig.line.SetReadyToTransmit(true);
  rig.machine.cpu.PollDevices();
  rig.RunFor(10'000);
  EXPECT_EQ(rig.line.SentBytes(), "ok\r\n");
}

TEST_F(UartDataTest, SendAndGetCharDoNothingWhileClosed) {
  rig.Record();
  rig.driver.UartSend("abc");
  rig.driver.UartSendLine("abc");
  EXPECT_EQ(rig.driver.UartGetChar(), "");
  EXPECT_TRUE(rig.accesses().empty());
  EXPECT_EQ(rig.driver.UartTxCount(), 0);
}

TEST_F(UartDataTest, ClearCallsEmptyTheRingsWithoutTouchingIer) {
  ASSERT_EQ(rig.OpenWithBytesInBothRings("abc", "0123456789"), kUartOpened);
  ASSERT_GT(rig.driver.UartTxCount(), 0);
  rig.driver.UartClearRx();
  rig.driver.UartClearTx();
  EXPECT_EQ(rig.driver.UartRxCount(), 0);
  EXPECT_EQ(rig.driver.UartTxCount(), 0);
  EXPECT_EQ(rig.uart.ier(), kIerReceivedData | kIerTransmitterEmpty);
  rig.line.SetReadyToTransmit(true);
  rig.machine.cpu.PollDevices();
  rig.RunFor(10'000);
  EXPECT_EQ(rig.uart.ier(), kIerReceivedData);  // the handler turned it off
  EXPECT_EQ(rig.line.SentBytes().size(), 1u);   // only the byte already in the UART went
}

// Close keeps both counts; each clear call empties its own ring without looking at the open
// flag and without a port access, and leaves interrupts on.
TEST_F(UartDataTest, ClearCallsEmptyTheirRingWhileThePortIsClosed) {
  ASSERT_EQ(rig.OpenWithBytesInBothRings("abc", "0123456789"), kUartOpened);
  rig.driver.UartClose();
  ASSERT_EQ(rig.driver.UartRxCount(), 3);
  const uint16_t queued = rig.driver.UartTxCount();
  ASSERT_GT(queued, 0);
  rig.Record();

  rig.machine.cpu.Cli();
  rig.driver.UartClearRx();
  EXPECT_TRUE(rig.machine.cpu.InterruptsEnabled());
  EXPECT_EQ(rig.driver.UartRxCount(), 0);
  EXPECT_EQ(rig.driver.UartTxCount(), queued);
  EXPECT_EQ(rig.driver.state().handler.receive.head, 0);
  EXPECT_EQ(rig.driver.state().handler.receive.tail, 0);

  rig.machine.cpu.Cli();
  rig.driver.UartClearTx();
  EXPECT_TRUE(rig.machine.cpu.InterruptsEnabled());
  EXPECT_EQ(rig.driver.UartTxCount(), 0);
  EXPECT_EQ(rig.driver.state().handler.transmit.head, 0);
  EXPECT_EQ(rig.driver.state().handler.transmit.tail, 0);
  EXPECT_TRUE(rig.accesses().empty());
}

class UartFifoDataTest : public UartDataTest {
 protected:
  static SerialRigOptions Fifo(uint8_t trigger) {
    SerialRigOptions options;
    options.uart.chip = UartChip::k16550;
    options.uart.fifosLeftEnabled = true;
    options.uart.fifoTriggerBits = trigger;
    return options;
  }
  UartFifoDataTest() : UartDataTest(Fifo(0xC0)) {}
};

TEST_F(UartFifoDataTest, HandlerDrainsTheFifoOnTriggerAndOnTimeout) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  const std::string bytes = NumberedBytes(0, 20);
  rig.line.Inject(bytes);
  rig.Record();
  rig.machine.cpu.DeliveryPoint();  // 16 in the FIFO: over the trigger of 14
  EXPECT_EQ(rig.machine.cpu.hardwareInterruptsTaken(), 1u);
  EXPECT_EQ(rig.driver.UartRxCount(), 16);
  rig.machine.cpu.DeliveryPoint();  // the other 4: below the trigger
  EXPECT_EQ(rig.driver.UartRxCount(), 16);
  rig.RunFor(5000);  // four character times at 9600 bps
  EXPECT_EQ(rig.driver.UartRxCount(), 20);
  EXPECT_EQ(rig.machine.cpu.hardwareInterruptsTaken(), 2u);
  EXPECT_EQ(TakeAll(), bytes);
  EXPECT_EQ(rig.uart.PeekInterruptId(), kIirFifosEnabled | kIirNonePending);
}

TEST_F(UartFifoDataTest, SendStillGoesOutWithTheFifosOn) {
  ASSERT_EQ(rig.Open(), kUartOpened);
  rig.driver.UartSend(NumberedBytes(0, 200));
  rig.RunFor(400'000);
  EXPECT_EQ(rig.line.SentBytes(), NumberedBytes(0, 200));
  EXPECT_EQ(rig.uart.ier(), kIerReceivedData);
}

}  // namespace
}  // namespace varlisk

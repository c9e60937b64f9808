#include "platform/devices/uart8250.h"

#include <gtest/gtest.h>

#include "platform/devices/uart8250_line_settings.h"
#include "platform/devices/uart8250_registers.h"
#include "tests/support/serial/serial_rig.h"

namespace varlisk {
namespace {

using namespace uart;
using testing::SerialRig;
using testing::SerialRigOptions;

// The UART alone, driven through its registers (the driver in the rig is never opened).
class Uart8250Test : public ::testing::Test {
 protected:
  explicit Uart8250Test(const SerialRigOptions& options = {}) : rig(options) {}

  uint8_t In(uint16_t offset) { return rig.machine.io.In8(rig.base() + offset); }
  void Out(uint16_t offset, uint8_t value) { rig.machine.io.Out8(rig.base() + offset, value); }

  SerialRig rig;
};

TEST_F(Uart8250Test, LineIsOpenedOnlyOnTheFirstRegisterAccess) {
  rig.machine.cpu.DeliveryPoint();
  rig.RunFor(1000);
  EXPECT_EQ(rig.line.opens(), 0);
  In(kLineStatus);
  In(kLineStatus);
  EXPECT_EQ(rig.line.opens(), 1);
}

// A program that probes for the chip and gives up (no memory for its rings) must leave the host
// device as it found it; only a write that makes the line do something engages it.
TEST_F(Uart8250Test, OnlyAWriteThatDrivesTheLineEngagesIt) {
  struct Case {
    const char* what;
    uint16_t offset;
    uint8_t value;
    bool engages;
  };
  const Case cases[] = {
      {"IER cleared", kInterruptEnable, 0, false},
      {"scratch", kScratch, 0x55, false},
      {"FCR", kInterruptId, 0x01, false},
      {"IER received data", kInterruptEnable, kIerReceivedData, true},
      {"THR", kData, 'A', true},
      {"LCR", kLineControl, 0x03, true},
      {"LCR divisor latch", kLineControl, 0x03 | kLcrDivisorLatch, true},
      {"MCR as found", kModemControl, kMcrDtr | kMcrRts, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialRig fresh;
    const auto out = [&](uint16_t offset, uint8_t value) {
      fresh.machine.io.Out8(fresh.base() + offset, value);
    };
    // The driver's presence test first: read IER, clear it, read it back.
    fresh.machine.io.In8(fresh.base() + kInterruptEnable);
    out(kInterruptEnable, 0);
    fresh.machine.io.In8(fresh.base() + kInterruptEnable);
    fresh.machine.io.In8(fresh.base() + kModemStatus);
    EXPECT_EQ(fresh.line.engagements(), 0);
    out(c.offset, c.value);
    EXPECT_EQ(fresh.line.engagements(), c.engages ? 1 : 0);
    out(kModemControl, kMcrDtr | kMcrRts | kMcrOut2);
    out(kLineControl, 0x03);
    EXPECT_EQ(fresh.line.engagements(), 1);  // once, however much is written afterwards
  }
}

TEST_F(Uart8250Test, WithoutADeviceNothingAnswers) {
  rig.line.present = false;
  Out(kInterruptEnable, 0);
  Out(kScratch, 0x12);
  for (uint16_t offset = 0; offset < kRegisterCount; ++offset) {
    EXPECT_EQ(In(offset), 0xFF) << "offset " << offset;
  }
  EXPECT_EQ(rig.line.opens(), 1);  // tried once, not at every access
}

TEST_F(Uart8250Test, RegistersFirstReadWhatTheLineHas) {
  rig.line.found.settings = host::LineSettings{2400, 7, host::Parity::kEven, 1, false};
  rig.line.found.control = host::ModemControl{true, false};
  EXPECT_EQ(In(kLineControl), 0x1A);
  EXPECT_EQ(In(kModemControl), kMcrDtr);
  Out(kLineControl, 0x1A | kLcrDivisorLatch);
  EXPECT_EQ(In(kData), 48);
  EXPECT_EQ(In(kInterruptEnable), 0);
  EXPECT_EQ(In(kLineStatus), kLsrHoldingEmpty | kLsrTransmitterEmpty);
  EXPECT_EQ(In(kInterruptId), kIirNonePending);
}

TEST_F(Uart8250Test, DivisorReachesTheLineWhenTheLatchCloses) {
  Out(kLineControl, 0x03 | kLcrDivisorLatch);
  rig.machine.io.Out16(rig.base() + kData, 384);
  EXPECT_TRUE(rig.line.settingsApplied().empty());
  EXPECT_EQ(In(kData) | (In(kInterruptEnable) << 8), 384);
  Out(kLineControl, 0x03);
  ASSERT_EQ(rig.line.settingsApplied().size(), 1u);
  EXPECT_EQ(rig.line.settingsApplied()[0].bitsPerSecond, 300u);
  // With the latch closed, offsets 0 and 1 are THR/RBR and IER again.
  Out(kInterruptEnable, 0xFF);
  EXPECT_EQ(In(kInterruptEnable), kIerWritable);
  EXPECT_EQ(rig.uart.divisor(), 384);
  // The same settings again reach the line only once.
  Out(kLineControl, 0x03);
  EXPECT_EQ(rig.line.settingsApplied().size(), 1u);
}

TEST_F(Uart8250Test, LineKeepsTheRateItWasFoundAtUntilTheDivisorIsWritten) {
  // No divisor stands for 230,400 bps: the register reads back 1, but the line keeps its rate.
  rig.line.found.settings = host::LineSettings{230400, 8, host::Parity::kNone, 1, false};
  Out(kLineControl, 0x1A);
  ASSERT_EQ(rig.line.settingsApplied().size(), 1u);
  EXPECT_EQ(rig.line.settingsApplied()[0],
            (host::LineSettings{230400, 7, host::Parity::kEven, 1, false}));
  // Opening the latch only to look at the divisor changes nothing either.
  Out(kLineControl, 0x1A | kLcrDivisorLatch);
  EXPECT_EQ(In(kData), 1);
  Out(kLineControl, 0x1A);
  EXPECT_EQ(rig.line.settingsApplied().size(), 1u);
  // A divisor written, even the one read back, sets the rate it stands for.
  Out(kLineControl, 0x1A | kLcrDivisorLatch);
  rig.machine.io.Out16(rig.base() + kData, 1);
  Out(kLineControl, 0x1A);
  ASSERT_EQ(rig.line.settingsApplied().size(), 2u);
  EXPECT_EQ(rig.line.settingsApplied()[1].bitsPerSecond, 115200u);
}

TEST(UartLineSettings, LineControlAndDivisorAsTheLineTakesThem) {
  struct Case {
    uint8_t lcr;
    uint16_t divisor;
    host::LineSettings settings;
    int64_t characterNanos;
  };
  const Case cases[] = {
      {0x03, 1, {115200, 8, host::Parity::kNone, 1, false}, 86'805},
      {0x03, 12, {9600, 8, host::Parity::kNone, 1, false}, 1'041'666},
      {0x1A, 48, {2400, 7, host::Parity::kEven, 1, false}, 4'166'666},
      {0x0E, 96, {1200, 7, host::Parity::kOdd, 2, false}, 9'166'666},
      {0x2B, 3, {38400, 8, host::Parity::kMark, 1, false}, 286'458},
      {0x3B, 2, {57600, 8, host::Parity::kSpace, 1, false}, 190'972},
      {0x04, 2304, {50, 5, host::Parity::kNone, 2, false}, 150'000'000},  // 1.5 stop bits
      {0x43, 1047, {110, 8, host::Parity::kNone, 1, true}, 90'885'416},
      {0x03, 0, {2, 8, host::Parity::kNone, 1, false}, 5'688'888'888},  // 0 divides by 65536
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lcr " << int{c.lcr} << " divisor " << c.divisor);
    EXPECT_EQ(LineSettingsFor(c.lcr, c.divisor), c.settings);
    EXPECT_EQ(LineControlFor(c.settings), c.lcr);
    EXPECT_EQ(CharacterNanos(c.lcr, c.divisor), c.characterNanos);
  }
  EXPECT_EQ(DivisorForBitsPerSecond(2400), 48);
  EXPECT_EQ(DivisorForBitsPerSecond(230400), 1);
}

TEST_F(Uart8250Test, InterruptIdentificationServesCausesByPriority) {
  rig.line.InjectChar('x', host::line_error::kParity);
  Out(kModemControl, kMcrOut2);
  In(kModemStatus);
  rig.line.SetModemStatus(host::ModemStatus{false, true, false, true});
  Out(kInterruptEnable, kIerReceivedData | kIerTransmitterEmpty | kIerLineStatus | kIerModemStatus);
  rig.machine.cpu.PollDevices();
  EXPECT_TRUE(rig.uart.pinHigh());
  EXPECT_EQ(In(kInterruptId), kIirLineStatus);
  EXPECT_EQ(In(kLineStatus) & kLsrErrors, kLsrParityError);
  EXPECT_EQ(In(kInterruptId), kIirReceivedData);
  EXPECT_EQ(In(kData), 'x');
  EXPECT_EQ(In(kInterruptId), kIirTransmitterEmpty);  // reading it as the cause clears it
  EXPECT_EQ(In(kInterruptId), kIirModemStatus);
  // The line started without modem lines (CTS, DSR, DCD on): only CTS changed.
  EXPECT_EQ(In(kModemStatus), kMsrDeltaCts | kMsrDsr | kMsrCarrier);
  EXPECT_EQ(In(kInterruptId), kIirNonePending);
  EXPECT_FALSE(rig.uart.pinHigh());
}

TEST_F(Uart8250Test, TransmitterEmptyRaisedOnEnableClearedByThrWriteRaisedAgainWhenEmpty) {
  Out(kLineControl, 0x03 | kLcrDivisorLatch);
  rig.machine.io.Out16(rig.base(), 12);  // 9600 bps: 1041.7 us per character
  Out(kLineControl, 0x03);
  Out(kInterruptEnable, kIerTransmitterEmpty);
  EXPECT_EQ(In(kInterruptId), kIirTransmitterEmpty);
  EXPECT_EQ(In(kInterruptId), kIirNonePending);
  // Enabling again while already on raises nothing; turning it off and on does.
  Out(kInterruptEnable, kIerTransmitterEmpty);
  EXPECT_EQ(In(kInterruptId), kIirNonePending);
  Out(kInterruptEnable, 0);
  Out(kInterruptEnable, kIerTransmitterEmpty);
  EXPECT_EQ(rig.uart.PeekInterruptId(), kIirTransmitterEmpty);

  Out(kData, 'a');  // straight on into the shift register: THR is empty again at once
  EXPECT_EQ(In(kInterruptId), kIirTransmitterEmpty);
  Out(kData, 'b');  // waits in THR behind 'a'
  EXPECT_EQ(In(kLineStatus) & (kLsrHoldingEmpty | kLsrTransmitterEmpty), 0);
  EXPECT_EQ(In(kInterruptId), kIirNonePending);
  rig.RunFor(1100);
  EXPECT_EQ(rig.line.SentBytes(), "a");
  EXPECT_EQ(In(kInterruptId), kIirTransmitterEmpty);  // 'b' moved on: THR empty
  EXPECT_EQ(In(kLineStatus) & kLsrTransmitterEmpty, 0);
  rig.RunFor(1100);
  EXPECT_EQ(rig.line.SentBytes(), "ab");
  EXPECT_EQ(In(kLineStatus) & kLsrTransmitterEmpty, kLsrTransmitterEmpty);
}

TEST_F(Uart8250Test, CharactersGoOutAtTheLineRate) {
  Out(kLineControl, 0x03 | kLcrDivisorLatch);
  rig.machine.io.Out16(rig.base(), 12);
  Out(kLineControl, 0x03);
  const int64_t start = rig.machine.NowMicros();
  for (char c : std::string("hello")) {
    while (!(In(kLineStatus) & kLsrHoldingEmpty)) rig.machine.Idle(10'000);
    Out(kData, static_cast<uint8_t>(c));
  }
  rig.RunFor(10'000);
  ASSERT_EQ(rig.line.sent().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // Back to back: character i ends (i + 1) character times after the first started.
    const int64_t expected = start + static_cast<int64_t>((i + 1) * 1'041'667 / 1000);
    EXPECT_NEAR(rig.line.sent()[i].micros, expected, 2) << i;
  }
}

TEST_F(Uart8250Test, HeldTransmitterWaitsForTheHost) {
  rig.line.SetReadyToTransmit(false);
  Out(kData, 'a');
  Out(kData, 'b');  // overwrites the waiting 'a', as THR does
  rig.RunFor(5000);
  EXPECT_EQ(rig.line.SentBytes(), "");
  EXPECT_EQ(In(kLineStatus) & kLsrHoldingEmpty, 0);
  rig.line.SetReadyToTransmit(true);
  rig.machine.cpu.PollDevices();  // a real line wakes the machine when its buffer drains
  rig.RunFor(5000);
  EXPECT_EQ(rig.line.SentBytes(), "b");
}

TEST_F(Uart8250Test, Out2GatesTheInterruptLine) {
  Out(kInterruptEnable, kIerReceivedData);
  rig.line.Inject("z");
  rig.machine.cpu.PollDevices();
  EXPECT_EQ(rig.uart.PeekInterruptId(), kIirReceivedData);
  EXPECT_FALSE(rig.uart.pinHigh());
  EXPECT_EQ(rig.pic.requests(), 0);
  Out(kModemControl, kMcrOut2);
  EXPECT_TRUE(rig.uart.pinHigh());
  EXPECT_EQ(rig.pic.requests(), 0x10);
  Out(kModemControl, 0);
  EXPECT_FALSE(rig.uart.pinHigh());
}

TEST_F(Uart8250Test, ReceiverTakesOnlyWhatItCanHold) {
  rig.line.Inject("abcde");
  In(kLineStatus);
  rig.RunFor(1000);
  EXPECT_EQ(rig.uart.receiveHeld(), 1u);
  EXPECT_EQ(rig.line.waitingToArrive(), 4u);
  std::string got;
  while (got.size() < 5) {
    rig.machine.cpu.PollDevices();
    const uint8_t status = In(kLineStatus);
    ASSERT_EQ(status & kLsrOverrun, 0);
    if (status & kLsrDataReady) got.push_back(static_cast<char>(In(kData)));
  }
  EXPECT_EQ(got, "abcde");
  EXPECT_EQ(In(kLineStatus) & kLsrDataReady, 0);
}

TEST_F(Uart8250Test, LineErrorsShowInLineStatusUntilRead) {
  struct Case {
    uint8_t errors;
    uint8_t lsr;
  };
  const Case cases[] = {
      {host::line_error::kParity, kLsrParityError},
      {host::line_error::kFraming, kLsrFramingError},
      {host::line_error::kBreak | host::line_error::kFraming, kLsrBreak | kLsrFramingError},
      {host::line_error::kOverrun, kLsrOverrun},
  };
  In(kScratch);
  for (const Case& c : cases) {
    rig.line.InjectChar(0x55, c.errors);
    rig.machine.cpu.PollDevices();
    EXPECT_EQ(In(kLineStatus) & kLsrErrors, c.lsr);
    EXPECT_EQ(In(kLineStatus) & kLsrErrors, 0);
    EXPECT_EQ(In(kData), 0x55);  // the byte itself is kept
  }
}

TEST_F(Uart8250Test, ModemStatusDeltasAndTrailingRing) {
  rig.line.SetModemStatus(host::ModemStatus{false, false, false, false});
  In(kModemStatus);
  In(kModemStatus);
  rig.line.SetModemStatus(host::ModemStatus{false, false, true, true});
  EXPECT_EQ(In(kModemStatus), kMsrRing | kMsrCarrier | kMsrDeltaCarrier);  // ring rising: no delta
  rig.line.SetModemStatus(host::ModemStatus{true, false, false, true});
  EXPECT_EQ(In(kModemStatus), kMsrCts | kMsrCarrier | kMsrDeltaCts | kMsrTrailingRing);
  EXPECT_EQ(In(kModemStatus), kMsrCts | kMsrCarrier);
}

TEST_F(Uart8250Test, ModemChangeRaisesTheInterruptWhenEnabled) {
  Out(kModemControl, kMcrOut2);
  In(kModemStatus);
  Out(kInterruptEnable, kIerModemStatus);
  rig.line.SetModemStatus(host::ModemStatus{true, true, false, false},
                          rig.machine.NowMicros() + 5000);
  rig.RunFor(4000);
  EXPECT_FALSE(rig.uart.pinHigh());
  rig.RunFor(30'000);
  EXPECT_TRUE(rig.uart.pinHigh());
  EXPECT_EQ(In(kInterruptId), kIirModemStatus);
  EXPECT_EQ(In(kModemStatus) & kMsrDeltaCarrier, kMsrDeltaCarrier);
  EXPECT_FALSE(rig.uart.pinHigh());
}

TEST_F(Uart8250Test, LoopbackFeedsTransmitterIntoReceiverAndOutputsIntoStatus) {
  Out(kModemControl, kMcrDtr | kMcrRts | kMcrLoopback);
  EXPECT_EQ(rig.line.control(), (host::ModemControl{false, false}));  // pins held inactive
  EXPECT_EQ(In(kModemStatus) & 0xF0, kMsrCts | kMsrDsr);
  Out(kModemControl, kMcrOut1 | kMcrOut2 | kMcrLoopback);
  EXPECT_EQ(In(kModemStatus) & 0xF0, kMsrRing | kMsrCarrier);
  rig.line.Inject("L");  // the line is not listened to in loopback
  Out(kData, 'q');
  rig.RunFor(2000);
  EXPECT_EQ(In(kData), 'q');
  EXPECT_EQ(rig.line.SentBytes(), "");
  EXPECT_EQ(rig.line.waitingToArrive(), 1u);
  Out(kModemControl, kMcrDtr);
  EXPECT_EQ(rig.line.control(), (host::ModemControl{true, false}));
}

TEST_F(Uart8250Test, ScratchRegisterKeepsItsValueAnd16450IgnoresFifoControl) {
  Out(kScratch, 0xA5);
  EXPECT_EQ(In(kScratch), 0xA5);
  Out(kInterruptId, kFcrEnable);
  EXPECT_EQ(In(kInterruptId), kIirNonePending);
}

class Uart16550Test : public Uart8250Test {
 protected:
  static SerialRigOptions FifoOptions() {
    SerialRigOptions options;
    options.uart.chip = UartChip::k16550;
    options.uart.fifosLeftEnabled = true;
    options.uart.fifoTriggerBits = 0x80;  // 8 bytes
    return options;
  }
  Uart16550Test() : Uart8250Test(FifoOptions()) {}
};

TEST_F(Uart16550Test, FifosLeftOnShowInIirAndFillToTheTrigger) {
  EXPECT_EQ(In(kInterruptId), kIirFifosEnabled | kIirNonePending);
  Out(kInterruptEnable, kIerReceivedData);
  rig.line.Inject("0123456789ABCDEFGHIJ");
  rig.machine.cpu.PollDevices();
  EXPECT_EQ(rig.uart.receiveHeld(), 16u);
  EXPECT_EQ(rig.line.waitingToArrive(), 4u);
  EXPECT_EQ(In(kInterruptId), kIirFifosEnabled | kIirReceivedData);
  std::string got;
  for (int i = 0; i < 13; ++i) got.push_back(static_cast<char>(In(kData)));
  EXPECT_EQ(got, "0123456789ABC");  // each read made room for one more from the line
  EXPECT_EQ(rig.line.waitingToArrive(), 0u);
  EXPECT_EQ(In(kInterruptId), kIirFifosEnabled | kIirNonePending);  // 7 left: below 8
}

TEST_F(Uart16550Test, QuietLineBelowTriggerGivesCharacterTimeout) {
  Out(kInterruptEnable, kIerReceivedData);
  Out(kModemControl, kMcrOut2);
  rig.line.Inject("abc");
  rig.machine.cpu.PollDevices();
  EXPECT_EQ(In(kInterruptId), kIirFifosEnabled | kIirNonePending);
  rig.RunFor(300);  // 4 characters at 9600 bps take 4.2 ms
  EXPECT_FALSE(rig.uart.pinHigh());
  rig.RunFor(5000);
  EXPECT_TRUE(rig.uart.pinHigh());
  EXPECT_EQ(In(kInterruptId), kIirFifosEnabled | kIirCharacterTimeout);
  EXPECT_EQ(In(kData), 'a');  // a read clears the time-out and starts the wait again
  EXPECT_EQ(In(kInterruptId), kIirFifosEnabled | kIirNonePending);
}

TEST_F(Uart16550Test, FifoControlSwitchesTheFifosOff) {
  In(kScratch);
  rig.line.Inject("xy");
  rig.machine.cpu.PollDevices();
  Out(kInterruptId, 0);
  EXPECT_FALSE(rig.uart.fifosEnabled());
  EXPECT_EQ(In(kInterruptId), kIirNonePending);
  EXPECT_EQ(In(kLineStatus) & kLsrDataReady, 0);  // switching emptied the FIFO
  rig.line.Inject("zw");
  rig.machine.cpu.PollDevices();
  EXPECT_EQ(rig.uart.receiveHeld(), 1u);
}

}  // namespace
}  // namespace varlisk

// The driver on a real pty: the program's side opens the slave through VARLISK_COMn's wiring,
// the test plays the peer on the master.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/devices/serial_ports.h"
#include "platform/devices/uart8250_registers.h"
#include "platform/dos/machine.h"
#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/waiter.h"
#include "platform/host/serial/tty_serial_line.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/numbered_bytes.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk {
namespace {

using testing::NumberedByte;
using testing::NumberedBytes;
using testing::PtyPair;
using testing::WallSeconds;

// Through the driver itself, with the heap handed back as ComOpen does.
StatusCode OpenSecondPort(Machine& machine, UartDriver& driver) {
  StatusCode status = -1;
  machine.ResizeHeap(-1024);
  driver.UartOpen(2, 128, 128, status);
  return status;
}

class PtyIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }

  StatusCode ComOpen(int16_t port) {
    int16_t receiveSize = 128;
    int16_t transmitSize = 128;
    StatusCode status = -1;
    tcq.ComOpen(port, receiveSize, transmitSize, status);
    return status;
  }
  host::TtySerialLine& Line(int port) {
    return *dynamic_cast<host::TtySerialLine*>(ports.line(port));
  }

  PtyPair pty;
  Machine machine;  // the host's clock and poll(2)
  SerialPorts ports{machine, {"none", pty.slaveName(), "none", "none"}};
  UartDriver driver{machine};
  Tcq tcq{machine, driver};
};

TEST_F(PtyIntegrationTest, LineSettingsReachThePty) {
  ASSERT_EQ(ComOpen(2), kUartOpened);
  Text parity = "N";
  int16_t dataBits = 8;
  int16_t stopBits = 1;
  tcq.ComSetFraming(parity, dataBits, stopBits);
  driver.UartSetRate(2400);
  const PtyPair::LineReport report = pty.Report();
  EXPECT_EQ(report.bitsPerSecond, 2400u);
  EXPECT_EQ(report.dataBits, 8);
  EXPECT_FALSE(report.parity);
  EXPECT_FALSE(report.twoStopBits);
  EXPECT_TRUE(report.clocal);
  EXPECT_FALSE(report.canonical);
  EXPECT_FALSE(report.echo);
  EXPECT_FALSE(report.outputProcessing);
  EXPECT_FALSE(report.hupcl);  // DTR is on
  EXPECT_FALSE(Line(2).hasModemLines());
  EXPECT_EQ(driver.UartCarrier(), kTrue);  // no modem lines: a connected line
}

TEST_F(PtyIntegrationTest, HangUpOnCloseFollowsDtr) {
  ASSERT_EQ(ComOpen(2), kUartOpened);
  driver.UartSetDtr(0);
  EXPECT_TRUE(pty.Report().hupcl);
  driver.UartSetDtr(1);
  EXPECT_FALSE(pty.Report().hupcl);
  tcq.ComClose();
  EXPECT_FALSE(pty.Report().hupcl);  // close left DTR on: the line is not hung up at exit
}

TEST_F(PtyIntegrationTest, RateWithoutAStandardCodeIsSetAndReadBack) {
  ASSERT_EQ(ComOpen(2), kUartOpened);
  driver.UartSetRate(16457);  // divisor 7
  EXPECT_EQ(Line(2).rateReadBack(), 16457u);
}

TEST_F(PtyIntegrationTest, BytesFromThePeerArriveInOrder) {
  ASSERT_EQ(ComOpen(2), kUartOpened);
  const std::string bytes = NumberedBytes(0, 1000);
  std::string got;
  size_t written = 0;
  const double deadline = WallSeconds() + 10;
  while (got.size() < bytes.size() && WallSeconds() < deadline) {
    if (written < bytes.size()) {  // in pieces, so that the 128-byte ring never overflows
      const size_t piece = std::min<size_t>(100, bytes.size() - written);
      pty.Write(std::string_view(bytes).substr(written, piece));
      written += piece;
    }
    for (int idle = 0; idle < 50 && got.size() < written; ++idle) {
      for (Text c = driver.UartGetChar(); !c.empty(); c = driver.UartGetChar()) got += c;
      if (got.size() < written) machine.Idle(20'000);
    }
  }
  EXPECT_EQ(got, bytes);
}

TEST_F(PtyIntegrationTest, BytesSentArriveIntactAtThePeer) {
  ASSERT_EQ(ComOpen(2), kUartOpened);
  driver.UartSetRate(38400);
  const std::string bytes = NumberedBytes(0, 300);
  driver.UartSend(bytes);
  std::string got;
  const double deadline = WallSeconds() + 10;
  while (got.size() < bytes.size() && WallSeconds() < deadline) {
    machine.Idle(2'000);
    got += pty.Read(bytes.size() - got.size(), 0);
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(driver.UartTxCount(), 0);
}

TEST_F(PtyIntegrationTest, UntouchedPortIsNeverOpened) {
  EXPECT_EQ(ComOpen(1), kUartNoSuchPort);  // "none": nothing at 0x3F8
  EXPECT_FALSE(Line(2).isOpen());
  EXPECT_EQ(ComOpen(2), kUartOpened);
  EXPECT_TRUE(Line(2).isOpen());
}

// The far end goes away (the pty's master closes): carrier, DSR and CTS drop, whether the
// program sees it by reading or only by looking at the modem status.
TEST_F(PtyIntegrationTest, ModemInputsDropOnceTheLineHasGone) {
  for (const bool reads : {true, false}) {
    SCOPED_TRACE(reads ? "seen by a read" : "seen by the modem status alone");
    PtyPair peer;
    ASSERT_TRUE(peer.ok());
    Machine host;
    SerialPorts wired{host, {"none", peer.slaveName(), "none", "none"}};
    UartDriver uart{host};
    ASSERT_EQ(OpenSecondPort(host, uart), kUartOpened);
    const uint16_t modemStatus = kSerialPortAddresses[1].base + uart::kModemStatus;
    constexpr uint8_t kInputs = uart::kMsrCts | uart::kMsrDsr | uart::kMsrCarrier;
    EXPECT_EQ(uart.UartCarrier(), kTrue);  // a pty has no modem lines: a connected line
    EXPECT_EQ(host.io.In8(modemStatus) & kInputs, kInputs);

    peer.CloseMaster();
    if (reads) {
      for (int i = 0; i < 5; ++i) host.Idle(2'000);
    }
    EXPECT_EQ(uart.UartCarrier(), 0);
    const uint8_t msr = host.io.In8(modemStatus);
    EXPECT_EQ(msr & kInputs, 0) << std::hex << int{msr};
    EXPECT_EQ(host.io.In8(modemStatus) & kInputs, 0);  // and stays so
  }
}

// A fake clock that only moves when the machine waits, with a limit: a program that would wait
// for ever ends the test instead of hanging it.
class LimitedFakeWaiter final : public host::Waiter {
 public:
  LimitedFakeWaiter(host::FakeClock& clock, int64_t limitMicros)
      : clock_(clock), limitMicros_(limitMicros) {}
  void Wait(std::span<host::WaitedDescriptor> fds, int64_t timeoutMicros) override {
    if (clock_.NowMicros() >= limitMicros_) throw std::runtime_error("still waiting");
    clock_.Advance(timeoutMicros < 0 || timeoutMicros > 10'000 ? 10'000 : timeoutMicros);
    host::MarkAllReadable(fds);  // the descriptors are real: it cannot tell whether they are quiet
  }

 private:
  host::FakeClock& clock_;
  int64_t limitMicros_;
};

// Nobody reads the pty's master: the host takes what its buffer holds and then refuses. The
// transmitter must move on after about a second, dropping what waits, and must not drop
// anything while the host still takes bytes.
TEST(PtyStalledPeer, HostThatRefusesForASecondIsADeadWire) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  host::FakeClock clock;
  host::TtySerialLine line(pty.slaveName(), clock);
  host::LineFound found;
  ASSERT_TRUE(line.Open(found));
  line.Engage();
  constexpr size_t kOffered = 64 * 1024;
  constexpr int64_t kStepMicros = 250;  // about one character at 38,400 bps
  size_t taken = 0;
  int64_t heldSince = -1;
  int64_t longestHold = 0;
  for (int step = 0; step < 400'000 && taken < kOffered; ++step) {
    if (line.ReadyToTransmit()) {
      if (heldSince >= 0) longestHold = std::max(longestHold, clock.NowMicros() - heldSince);
      heldSince = -1;
      line.Transmit(NumberedByte(taken));
      ++taken;
    } else if (heldSince < 0) {
      heldSince = clock.NowMicros();
    }
    line.Poll();
    clock.Advance(kStepMicros);
  }
  EXPECT_EQ(taken, kOffered);
  EXPECT_GE(longestHold, 900'000);    // the host's own buffer filling is not a stall
  EXPECT_LE(longestHold, 1'300'000);  // about a second beyond what is pending

  // The peer reads again: what comes next arrives.
  while (!pty.Read(1 << 20, 0).empty()) {
  }
  for (int i = 0; i < 10; ++i) {
    clock.Advance(3'000);
    line.Poll();
  }
  while (!pty.Read(1 << 20, 0).empty()) {
  }
  for (const char c : std::string("back")) line.Transmit(static_cast<uint8_t>(c));
  clock.Advance(3'000);
  line.Poll();
  EXPECT_EQ(pty.Read(4, 1000), "back");
}

// The driver's send into a peer that stopped reading returns, on the machine's own clock.
TEST(PtyStalledPeer, SendReturnsWhenThePeerStopsReading) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  host::FakeClock clock;
  LimitedFakeWaiter waiter(clock, 60'000'000);
  Machine machine({}, &clock, &waiter);
  SerialPorts ports{machine, {"none", pty.slaveName(), "none", "none"}};
  UartDriver driver{machine};
  ASSERT_EQ(OpenSecondPort(machine, driver), kUartOpened);
  driver.UartSetRate(38400);
  EXPECT_NO_THROW(driver.UartSend(NumberedBytes(0, 32 * 1024)));
  // At 38,400 bps 32 KiB take 8.5 s on the wire; the stall adds about a second, not more.
  EXPECT_LT(clock.NowMicros(), 12'000'000);
}

TEST(SerialPortsWiring, DeviceThatIsNotATtyOrCannotBeOpenedAnswersNothing) {
  const std::string file = ::testing::TempDir() + "/varlisk_not_a_tty";
  std::ofstream(file) << "keep";
  Machine machine;
  SerialPorts ports(machine, {file, "/nonexistent/ttyS9", "", "none"});
  UartDriver driver(machine);
  for (int16_t port = 1; port <= 4; ++port) {
    StatusCode status = -1;
    machine.ResizeHeap(-1024);
    driver.UartOpen(port, 16, 16, status);
    EXPECT_EQ(status, kUartNoSuchPort) << port;
    EXPECT_EQ(machine.io.In8(kSerialPortAddresses[port - 1].base + 5), 0xFF) << port;
  }
  std::ifstream in(file);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
  std::remove(file.c_str());
}

TEST(SerialPortsWiring, EnvironmentNamesTheDevices) {
  setenv("VARLISK_COM2", "none", 1);
  setenv("VARLISK_COM4", "/dev/null", 1);
  unsetenv("VARLISK_COM3");
  EXPECT_EQ(SerialPorts::DeviceForPort(2), "none");
  EXPECT_EQ(SerialPorts::DeviceForPort(3), "/dev/ttyS2");
  EXPECT_EQ(SerialPorts::DeviceForPort(4), "/dev/null");
  Machine machine;
  SerialPorts ports(machine);
  EXPECT_EQ(ports.uart(2), nullptr);
  ASSERT_NE(ports.uart(4), nullptr);
  EXPECT_EQ(machine.io.In8(0x2E8 + 1), 0xFF);  // /dev/null is no tty
  // A child program finds every port's device, the defaults filled in.
  ASSERT_NE(std::getenv("VARLISK_COM3"), nullptr);
  EXPECT_EQ(std::string(std::getenv("VARLISK_COM3")), "/dev/ttyS2");
  unsetenv("VARLISK_COM2");
  unsetenv("VARLISK_COM3");
  unsetenv("VARLISK_COM4");
}

}  // namespace
}  // namespace varlisk

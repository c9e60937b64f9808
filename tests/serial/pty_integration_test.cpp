// The driver on a real pty: the program's side opens the slave through VARLISK_COMn's wiring,
// the test plays the peer on the master.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/host/tty_serial_line.h"
#include "platform/machine.h"
#include "platform/serial_ports.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial_pty.h"

namespace varlisk {
namespace {

using testing::PtyPair;
using testing::WallSeconds;

std::string Numbered(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i % 251));
  return bytes;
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
  const std::string bytes = Numbered(1000);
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
  const std::string bytes = Numbered(300);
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

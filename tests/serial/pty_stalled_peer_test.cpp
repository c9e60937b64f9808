// A peer that reads nothing, in real time on a real pty: the host's buffer is full from the
// start, so the transmitter is held for the allowance once and then goes on at the line's rate,
// the bytes going nowhere as on a dead wire; once the peer reads again, what is sent arrives.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/devices/serial_ports.h"
#include "platform/devices/uart8250_line_settings.h"
#include "platform/dos/machine.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk {
namespace {

using testing::WallSeconds;

// Fills the host's buffer towards the peer from the test's own end of the slave.
size_t FillTowardsThePeer(int slave) {
  const int flags = fcntl(slave, F_GETFL);
  fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(256, 'z');
  size_t filled = 0;
  for (;;) {
    const ssize_t n = write(slave, chunk.data(), chunk.size());
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  fcntl(slave, F_SETFL, flags);
  return filled;
}

TEST(PtyStalledPeerInRealTime, SendIsHeldForTheAllowanceOnceThenKeepsTheLineRate) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  Machine machine;
  SerialPorts ports{machine, {"none", pty.slaveName(), "none", "none"}};
  UartDriver driver{machine};
  Tcq tcq{machine, driver};
  int16_t port = 2, rx = 128, tx = 128;
  StatusCode status = -1;
  tcq.ComOpen(port, rx, tx, status);
  ASSERT_EQ(status, kUartOpened);
  driver.UartSetRate(65'535);  // 115,200 bps
  const size_t filled = FillTowardsThePeer(pty.slave());
  ASSERT_GT(filled, 0u);

  constexpr size_t kSent = 10'000;  // 0.87 s of line time
  std::string bytes(kSent, '\0');
  for (size_t i = 0; i < kSent; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  const double start = WallSeconds();
  driver.UartSend(bytes);
  const double took = WallSeconds() - start;

  // Never faster than the line (all but the last ring's worth has gone out), and the allowance
  // counted once: a hold that began again after every write would take minutes.
  const double characterSeconds = uart::CharacterNanos(0x03, 1) / 1e9;
  EXPECT_GE(took, static_cast<double>(kSent - 128 - 1) * characterSeconds);
  EXPECT_LT(took, static_cast<double>(kSent) * characterSeconds + 1 + 30);

  // What the peer finds: the test's own filling, then at most a start of what was sent, in
  // order; the rest went nowhere.
  const std::string arrived = pty.Read(filled + kSent, 200);
  ASSERT_GE(arrived.size(), filled);
  EXPECT_EQ(arrived.substr(0, filled), std::string(filled, 'z'));
  const std::string fromTheSend = arrived.substr(filled);
  EXPECT_LT(fromTheSend.size(), kSent / 2);
  EXPECT_EQ(fromTheSend, bytes.substr(0, fromTheSend.size()));

  // The peer reads again: what still waited (the end of the ring) and what is sent now arrive
  // whole, in order.
  driver.UartSend("back");
  std::string later;
  const double deadline = WallSeconds() + 10;
  while (!later.ends_with("back") && WallSeconds() < deadline) {
    machine.Idle(5'000);
    later += pty.Read(1 << 16, 0);
  }
  ASSERT_TRUE(later.ends_with("back")) << later;
  const std::string rest = later.substr(0, later.size() - 4);
  EXPECT_LE(rest.size(), 128u + 256u);  // the ring and the host's queue at most
  EXPECT_EQ(rest, bytes.substr(kSent - rest.size()));
}

}  // namespace
}  // namespace varlisk

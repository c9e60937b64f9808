// The receive path on a real pty and a fake clock: a peer writes at a given share of the line's
// rate (in 1 ms steps, as a serial driver hands bytes on) while the program looks at the ring in
// one of three ways. What the program is handed, and how often the machine wakes, must be what a
// PC would give: every byte that arrived between two looks up to the ring's 128, nothing before
// its time, and wake-ups that follow the bytes rather than the host's writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/bios/bios_timer.h"
#include "platform/devices/serial_ports.h"
#include "platform/devices/uart8250_registers.h"
#include "platform/dos/machine.h"
#include "platform/host/interfaces/waiter.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/numbered_bytes.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk {
namespace {

using testing::PtyPair;

constexpr int64_t kRunMicros = 1'000'000;
// The clock has run a while when the program starts, as the host's has.
constexpr int64_t kStartMicros = 5'000'000;
constexpr uint64_t kRing = 128;

// The far end and the host's sleeps on one fake clock: a sleep ends at its timeout, or at the
// peer's next write when it waits on the line's descriptor (the only one: no keyboard here).
// A burst is written as fast as the kernel takes it, as into a pty that knows no rate: what the
// slave's line discipline has room for at each sleep.
class PeerWaiter final : public host::Waiter {
 public:
  PeerWaiter(host::FakeClock& clock, PtyPair& pty, double bytesPerSecond, size_t burst,
             int64_t runMicros)
      : clock_(clock),
        pty_(pty),
        bytesPerSecond_(bytesPerSecond),
        burst_(burst),
        runMicros_(runMicros),
        startMicros_(clock.NowMicros()) {}

  void Wait(std::span<host::WaitedDescriptor> fds, int64_t timeoutMicros) override {
    ++wakeUps_;
    int64_t end = timeoutMicros < 0 ? std::numeric_limits<int64_t>::max()
                                    : clock_.NowMicros() + timeoutMicros;
    const bool onTheLine = !fds.empty();
    if (onTheLine) end = std::min(end, NextWriteMicros());
    if (end == std::numeric_limits<int64_t>::max()) throw std::logic_error("waits for ever");
    clock_.Set(std::max(end, clock_.NowMicros()));
    if (WriteDue() && onTheLine) host::MarkAllReadable(fds);
  }

  // Writes what is due by now; true when it wrote.
  bool WriteDue() {
    uint64_t due = DueBy(clock_.NowMicros() - startMicros_);
    if (burst_ > 0) {
      const size_t holds = pty_.SlaveHolds();
      due = std::min<uint64_t>(due, written_ + (holds < kKernelRoom ? kKernelRoom - holds : 0));
    }
    if (due <= written_) return false;
    pty_.WriteAndSettle(testing::NumberedBytes(written_, due));
    written_ = due;
    return true;
  }

  uint64_t written() const { return written_; }
  int wakeUps() const { return wakeUps_; }

 private:
  // What the slave's line discipline holds (4,095 bytes), less a little: the kernel moves a
  // write over in pieces.
  static constexpr size_t kKernelRoom = 4'000;

  // Micros from the start of the run.
  uint64_t DueBy(int64_t micros) const {
    if (burst_ > 0) return micros >= 10'000 ? burst_ : 0;  // all at once, 10 ms in
    const int64_t step = std::min<int64_t>(micros, runMicros_) / 1000 * 1000;
    return static_cast<uint64_t>(std::floor(static_cast<double>(step) * bytesPerSecond_ / 1e6));
  }
  int64_t NextWriteMicros() const {
    const int64_t now = clock_.NowMicros() - startMicros_;
    for (int64_t t = now / 1000 * 1000 + 1000; t <= runMicros_ + 1000; t += 1000) {
      if (DueBy(t) > written_) return startMicros_ + t;
    }
    return std::numeric_limits<int64_t>::max();
  }

  host::FakeClock& clock_;
  PtyPair& pty_;
  double bytesPerSecond_;
  size_t burst_;
  int64_t runMicros_;
  int64_t startMicros_;
  uint64_t written_ = 0;
  int wakeUps_ = 0;
};

enum class Look {
  kEveryTick,   // empties the ring once per 55 ms tick, asleep in a tick wait between
  kForData,     // empties the ring and waits for the next byte, as a reader of the line does
  kAtTheEnd,    // a key wait for the whole run, then one look
  kPortClosed,  // the port has been closed: bytes come, nobody takes them
};

struct Case {
  const char* name;
  uint32_t bitsPerSecond;
  double share;  // of the line's rate the peer writes at
  size_t burst;  // or this many bytes at once
  Look look;
  // What the program must be handed: all that was written (-1), what a PC keeps at the looks
  // (-2), every byte up to where the line's rate has brought them, nothing missing (-3), or
  // this many.
  int64_t delivered;
  int maxWakeUps;
  int64_t runMicros = kRunMicros;
};

TEST(PtyReadPacing, DeliversWhatAPcWouldAndWakesWithTheBytes) {
  const Case cases[] = {
      {"19,200 bps, ticks", 19'200, 1.0, 0, Look::kEveryTick, -1, 25},
      {"38,400 bps, ticks: the ring overflows", 38'400, 1.0, 0, Look::kEveryTick, -2, 25},
      {"115,200 bps, ticks: the ring overflows", 115'200, 1.0, 0, Look::kEveryTick, -2, 35},
      {"115,200 bps, half rate, reader", 115'200, 0.5, 0, Look::kForData, -1, 1'100},
      {"115,200 bps, reader", 115'200, 1.0, 0, Look::kForData, -1, 1'100},
      {"300 bps, reader: a wake-up per byte at most", 300, 1.0, 0, Look::kForData, -1, 31},
      {"300 bps, key wait", 300, 1.0, 0, Look::kAtTheEnd, 30, 3},
      {"115,200 bps, key wait", 115'200, 1.0, 0, Look::kAtTheEnd, 128, 15},
      {"9,600 bps, 4 KiB at once: at the line's rate", 9'600, 0, 4'096, Look::kForData, 950, 1'100},
      {"115,200 bps, port closed", 115'200, 1.0, 0, Look::kPortClosed, 0, 3},
      // A far end faster than the line, looked at once a tick: a PC takes a far end whose clock
      // runs a little fast at its own rate, and one far faster (a pty) no faster than its
      // receiver takes any, so that no tick finds more than a line brings in one: the ring
      // keeps every byte.
      {"19,200 bps, ticks, 3 s", 19'200, 1.0, 0, Look::kEveryTick, -1, 70, 3'000'000},
      {"19,200 bps, ticks, far end 1 % fast", 19'200, 1.01, 0, Look::kEveryTick, -1, 70, 3'000'000},
      {"19,200 bps, ticks, far end 3 % fast", 19'200, 1.03, 0, Look::kEveryTick, -1, 70, 3'000'000},
      {"19,200 bps, ticks, far end 10 % fast", 19'200, 1.10, 0, Look::kEveryTick, -3, 100,
       3'000'000},
      {"19,200 bps, ticks, 5,760 bytes at once", 19'200, 0, 5'760, Look::kEveryTick, -1, 70,
       3'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    host::FakeClock clock(kStartMicros);
    PeerWaiter peer(clock, pty, c.bitsPerSecond / 10.0 * c.share, c.burst, c.runMicros);
    Machine machine({}, &clock, &peer);
    SerialPorts ports{machine, {"none", pty.slaveName(), "none", "none"}};
    UartDriver driver{machine};
    Tcq tcq{machine, driver};
    int16_t port = 2, rx = 128, tx = 128;
    StatusCode status = -1;
    tcq.ComOpen(port, rx, tx, status);
    ASSERT_EQ(status, kUartOpened);
    driver.UartSetRate(c.bitsPerSecond >= 115'200 ? 65'535 : static_cast<int32_t>(c.bitsPerSecond));
    if (c.look == Look::kPortClosed) tcq.ComClose();

    std::string got;
    const auto takeAll = [&] {
      for (Text b = driver.UartGetChar(); !b.empty(); b = driver.UartGetChar()) got += b;
    };
    uint64_t pcKeeps = 0;
    uint64_t writtenAtLook = 0;
    const int64_t end = kStartMicros + c.runMicros + 50'000;  // the last bytes' time passes too
    const int wakeUpsBefore = peer.wakeUps();
    while (clock.NowMicros() < end) {
      switch (c.look) {
        case Look::kEveryTick: {
          const int64_t tick =
              BiosTimer::MicrosOfTick(BiosTimer::TicksAfter(clock.NowMicros()) + 1);
          while (clock.NowMicros() < tick) {
            machine.Idle(tick - clock.NowMicros(), Machine::IdleDelivery::kAllThatIsThere);
          }
          pcKeeps += std::min(kRing, peer.written() - writtenAtLook);
          writtenAtLook = peer.written();
          takeAll();
          break;
        }
        case Look::kForData:
          takeAll();
          machine.Idle(std::min<int64_t>(100'000, end - clock.NowMicros()));
          break;
        case Look::kAtTheEnd:
        case Look::kPortClosed:
          machine.Idle(end - clock.NowMicros(), Machine::IdleDelivery::kAllThatIsThere);
          break;
      }
    }
    takeAll();
    const int wakeUps = peer.wakeUps() - wakeUpsBefore;

    // Whatever was kept came in the order sent, with only whole stretches missing.
    for (size_t i = 1; i < got.size(); ++i) {
      ASSERT_NE(got[i], got[i - 1]) << "a byte twice at " << i;
    }
    if (c.delivered == -1 || c.delivered == -3) {
      if (c.delivered == -1) {
        EXPECT_EQ(got.size(), peer.written());
      } else {
        const double lineCarries =
            c.bitsPerSecond / 10.0 * static_cast<double>(end - kStartMicros) / 1e6;
        EXPECT_GE(static_cast<double>(got.size()), lineCarries * 0.99);
      }
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(static_cast<uint8_t>(got[i]), testing::NumberedByte(i)) << "at " << i;
      }
    } else if (c.delivered == -2) {
      // The exact count depends on where the bytes fall against the ticks: within a few a look.
      EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(pcKeeps), 60.0);
      EXPECT_LT(got.size(), peer.written());
    } else if (c.burst > 0) {
      // Paced at the line's rate, or a fast far end's 1/32 above it: the run's 1.05 s carry
      // 1,008 bytes at 9,600 bps, 1,040 from a far end that fast, not the 4 KiB.
      EXPECT_GE(got.size(), static_cast<size_t>(c.delivered));
      EXPECT_LE(got.size(), 1'045u);
    } else {
      EXPECT_EQ(got.size(), static_cast<size_t>(c.delivered));
    }
    EXPECT_LE(wakeUps, c.maxWakeUps);
    if (c.look != Look::kPortClosed) {
      // The handler took every character from the chip in its time: a full ring drops bytes,
      // but the chip itself never overran.
      const uint16_t lineStatus = kSerialPortAddresses[1].base + uart::kLineStatus;
      EXPECT_EQ(machine.io.In8(lineStatus) & uart::kLsrOverrun, 0);
    }
  }
}

}  // namespace
}  // namespace varlisk

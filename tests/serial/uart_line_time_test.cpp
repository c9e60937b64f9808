// The driver's send keeps time with the line whatever the host's wake-ups: a host that wakes
// the machine late (its sleeps rounded up to whole steps, as poll(2) rounds to milliseconds)
// still finds, at every wake-up, exactly the characters whose time has come sent, one
// character time apart, back to back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/devices/pic8259.h"
#include "platform/devices/serial_ports.h"
#include "platform/devices/uart8250.h"
#include "platform/devices/uart8250_line_settings.h"
#include "platform/dos/machine.h"
#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/waiter.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/numbered_bytes.h"
#include "tests/support/serial/scripted_serial_line.h"

namespace varlisk {
namespace {

class CoarseWaiter final : public host::Waiter {
 public:
  CoarseWaiter(host::FakeClock& clock, int64_t stepMicros) : clock_(clock), step_(stepMicros) {}

  void Wait(std::span<host::WaitedDescriptor> fds, int64_t timeoutMicros) override {
    if (timeoutMicros < 0) throw std::logic_error("waits for ever");
    if (onWake_) onWake_();
    int64_t slept = timeoutMicros;
    if (step_ > 0) slept = (timeoutMicros + step_ - 1) / step_ * step_;
    clock_.Advance(slept);
    host::MarkAllReadable(fds);
  }
  // Called at each sleep, before the clock moves: the program has seen all it will see then.
  void OnEachSleep(std::function<void()> f) { onWake_ = std::move(f); }

 private:
  host::FakeClock& clock_;
  int64_t step_;
  std::function<void()> onWake_;
};

TEST(UartLineTime, SendKeepsTheLineBusyWhateverTheWakeUps) {
  struct Case {
    int32_t rateAsked;  // as UartSetRate takes it
    uint16_t divisor;
    int64_t stepMicros;  // 0: the host wakes exactly at the deadline
  };
  const Case cases[] = {
      {9'600, 12, 0}, {9'600, 12, 1'000}, {9'600, 12, 5'000},
      {65'535, 1, 0}, {65'535, 1, 1'000}, {65'535, 1, 5'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "divisor " << c.divisor << ", step " << c.stepMicros);
    host::FakeClock clock;
    CoarseWaiter waiter(clock, c.stepMicros);
    Machine machine({}, &clock, &waiter);
    Pic8259 pic(machine, pic::kBiosMask);
    testing::ScriptedSerialLine line(clock);
    Uart8250 uart(machine, kSerialPortAddresses[0].base, line, pic.Line(4));
    UartDriver driver(machine);
    StatusCode status = -1;
    machine.ResizeHeap(-1024);
    driver.UartOpen(1, 128, 128, status);
    ASSERT_EQ(status, kUartOpened);
    driver.UartSetRate(c.rateAsked);
    ASSERT_EQ(uart.divisor(), c.divisor);
    const int64_t characterNanos = uart::CharacterNanos(uart.lcr(), c.divisor);

    // 0.2 s of line time.
    const size_t total = static_cast<size_t>(200'000'000 / characterNanos);
    const std::string bytes = testing::NumberedBytes(0, total);
    const int64_t start = clock.NowMicros();
    const auto due = [&] {
      return static_cast<size_t>((clock.NowMicros() - start) * 1000 / characterNanos);
    };
    int sleeps = 0;
    int offBy = 0;
    waiter.OnEachSleep([&] {
      ++sleeps;
      const auto sent = static_cast<int64_t>(line.sent().size());
      const auto expected = static_cast<int64_t>(std::min(due(), total));
      offBy = std::max(offBy, static_cast<int>(std::abs(sent - expected)));
    });
    driver.UartSend(bytes);
    while (line.sent().size() < total && clock.NowMicros() < start + 1'000'000) {
      machine.Idle(10'000, Machine::IdleDelivery::kAllThatIsThere);
    }
    EXPECT_TRUE(line.SentBytes() == bytes) << line.sent().size() << " of " << total;
    // At every wake-up the characters due were out, and no more: within one of the count.
    EXPECT_LE(offBy, 1);
    EXPECT_GT(sleeps, 0);
    // All of it took the line time, no less, and no more than one of the host's steps beyond.
    const int64_t lineMicros = static_cast<int64_t>(total) * characterNanos / 1000;
    EXPECT_GE(clock.NowMicros() - start, lineMicros);
    EXPECT_LE(clock.NowMicros() - start, lineMicros + c.stepMicros + 10'000 + 1);
  }
}

}  // namespace
}  // namespace varlisk

// The port on a real pty, on the host's clock, with the foreground draining the ring and idling
// when it is empty:
// - PacedReceive: a peer writes 11,520 B/s (115,200 bps 8N1) for 10 seconds; bytes lost (goal 0)
//   and the foreground's CPU use in percent of one core (goal under 2).
// - IdleOpenPort: the port open and nothing arriving for 3 seconds; CPU use in percent.
// Each runs once (Iterations(1)); the figures are the counters. The foreground here reads the
// ring between idle steps; the launcher's own waits, which only a key ends, are measured as a
// user meets them, beside picocom and minicom, by scripts/measure-live-line.

#include <benchmark/benchmark.h>

#include "platform/machine.h"
#include "platform/serial_ports.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial_pty.h"

namespace varlisk {
namespace {

using testing::ThreadCpuSeconds;
using testing::WallSeconds;

constexpr uint32_t kBytesPerSecond = 11'520;

struct PtyPort {
  testing::PtyPair pty;
  Machine machine;
  SerialPorts ports{machine, {pty.slaveName(), "none", "none", "none"}};
  UartDriver driver{machine};
  Tcq tcq{machine, driver};

  bool Open() {
    int16_t port = 1, rx = 128, tx = 128;
    StatusCode status = -1;
    tcq.ComOpen(port, rx, tx, status);
    driver.UartSetRate(65535);  // divisor 1: 115,200 bps
    return status == kUartOpened;
  }
};

void BM_PacedReceive(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  for (auto _ : state) {
    PtyPort port;
    if (!port.pty.ok() || !port.Open()) {
      state.SkipWithError("no pty");
      return;
    }
    const uint64_t total = static_cast<uint64_t>(kBytesPerSecond * seconds);
    uint64_t received = 0;
    uint64_t outOfOrder = 0;
    const double cpuStart = ThreadCpuSeconds();
    const double wallStart = WallSeconds();
    {
      testing::PacedWriter writer(port.pty.master(), kBytesPerSecond, total);
      while (received < total && WallSeconds() < wallStart + seconds + 5) {
        const Text c = port.driver.UartGetChar();
        if (c.empty()) {
          port.machine.Idle(100'000);
          continue;
        }
        if (static_cast<uint8_t>(c[0]) != received % 251) ++outOfOrder;
        ++received;
      }
      writer.Stop();
      writer.Join();
    }
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = WallSeconds() - wallStart;
    state.counters["bytes_sent"] = static_cast<double>(total);
    state.counters["bytes_lost"] = static_cast<double>(total - received);
    state.counters["out_of_order"] = static_cast<double>(outOfOrder);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["wall_s"] = wall;
  }
}
BENCHMARK(BM_PacedReceive)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_IdleOpenPort(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  for (auto _ : state) {
    PtyPort port;
    if (!port.pty.ok() || !port.Open()) {
      state.SkipWithError("no pty");
      return;
    }
    const double cpuStart = ThreadCpuSeconds();
    const double wallStart = WallSeconds();
    while (WallSeconds() < wallStart + seconds) {
      port.driver.UartGetChar();
      port.machine.Idle(1'000'000);
    }
    state.counters["cpu_percent"] =
        100.0 * (ThreadCpuSeconds() - cpuStart) / (WallSeconds() - wallStart);
  }
}
BENCHMARK(BM_IdleOpenPort)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace varlisk

// The port on a real pty, on the host's clock, with the foreground draining the ring and idling
// when it is empty:
// - PacedReceive: a peer writes 11,520 B/s (115,200 bps 8N1) for 10 seconds; bytes lost (goal 0)
//   and the foreground's CPU use in percent of one core. Its idle steps end when a byte arrives,
//   so it wakes at each of the peer's 1 ms writes, as picocom does on the same feed.
// - IdleOpenPort: the port open and nothing arriving for 3 seconds; CPU use in percent.
// - SendToReadingPeer/rate: UartSend of 3 s of line time into a peer that reads everything;
//   the rate reached at the peer beside the line's rate (ratio, goal at least 0.95).
// - SendToStalledPeer: UartSend of 131,070 bytes (two of 65,535) at 115,200 bps into a peer
//   that reads nothing; the time it takes beside the line time (11.4 s) plus the one-second
//   allowance.
// - TickReader/rate: the peer writes at the line's rate for 3 s, byte by byte as a line
//   brings them (1 ms steps); the program empties the 128-byte ring once per 55 ms timer tick
//   and sleeps in between as a key or tick wait does; bytes kept beside what a PC keeps (all
//   that arrive between two looks, up to the ring's 128).
// Each runs once (Iterations(1)); the figures are the counters. The foreground here reads the
// ring between idle steps; the launcher's own waits, which only a key ends, are measured as a
// user meets them, beside picocom and minicom, by scripts/measure-live-line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "platform/bios/bios_timer.h"

#include "platform/devices/serial_ports.h"
#include "platform/dos/machine.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/serial/numbered_bytes.h"
#include "tests/support/serial/serial_pty.h"

namespace varlisk {
namespace {

using testing::NumberedByte;
using testing::NumberedBytes;
using testing::ThreadCpuSeconds;
using testing::WallSeconds;

constexpr uint32_t kBytesPerSecond = 11'520;

struct PtyPort {
  testing::PtyPair pty;
  Machine machine;
  SerialPorts ports{machine, {pty.slaveName(), "none", "none", "none"}};
  UartDriver driver{machine};
  Tcq tcq{machine, driver};

  bool Open(int32_t rate = 65535) {  // 65535: divisor 1, 115,200 bps
    int16_t port = 1, rx = 128, tx = 128;
    StatusCode status = -1;
    tcq.ComOpen(port, rx, tx, status);
    driver.UartSetRate(rate);
    return status == kUartOpened;
  }
};

// The rate argument as UartSetRate takes it: 115,200 bps is divisor 1, asked for as 65535.
int32_t RateArgument(int64_t bitsPerSecond) {
  return bitsPerSecond >= 115'200 ? 65'535 : static_cast<int32_t>(bitsPerSecond);
}

constexpr double kBitsPerCharacter = 10;  // 8N1

// Reads the master side until told to stop; counts the bytes and whether they came in order.
class PeerReader {
 public:
  explicit PeerReader(testing::PtyPair& pty)
      : thread_([this, &pty] {
          while (!stop_) {
            const std::string got = pty.Read(1 << 16, 20);
            for (const char c : got) {
              if (static_cast<uint8_t>(c) != NumberedByte(received_)) ++outOfOrder_;
              ++received_;
            }
            if (!got.empty()) lastByteSeconds_ = WallSeconds();
          }
        }) {}
  ~PeerReader() {
    stop_ = true;
    thread_.join();
  }
  uint64_t received() const { return received_; }
  uint64_t outOfOrder() const { return outOfOrder_; }
  double lastByteSeconds() const { return lastByteSeconds_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> outOfOrder_{0};
  std::atomic<double> lastByteSeconds_{0};
  std::thread thread_;
};

void BM_SendToReadingPeer(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state) {
    PtyPort port;
    if (!port.pty.ok() || !port.Open(RateArgument(state.range(0)))) {
      state.SkipWithError("no pty");
      return;
    }
    const size_t total = static_cast<size_t>(3 * rate / kBitsPerCharacter);
    const std::string bytes = NumberedBytes(0, total);
    PeerReader peer(port.pty);
    const double start = WallSeconds();
    port.driver.UartSend(bytes);
    while (peer.received() < total && WallSeconds() < start + 30) port.machine.Idle(10'000);
    const double wall = peer.lastByteSeconds() - start;
    state.counters["line_bps"] = rate;
    state.counters["sent_bps"] = static_cast<double>(peer.received()) * kBitsPerCharacter / wall;
    state.counters["ratio"] = state.counters["sent_bps"] / rate;
    state.counters["bytes_lost"] = static_cast<double>(total - peer.received());
    state.counters["out_of_order"] = static_cast<double>(peer.outOfOrder());
  }
}
BENCHMARK(BM_SendToReadingPeer)
    ->Arg(9'600)
    ->Arg(38'400)
    ->Arg(57'600)
    ->Arg(115'200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_SendToStalledPeer(benchmark::State& state) {
  for (auto _ : state) {
    PtyPort port;
    if (!port.pty.ok() || !port.Open()) {
      state.SkipWithError("no pty");
      return;
    }
    // A string holds 65,535 bytes at most: two sends.
    constexpr size_t kTotal = 131'070;
    const std::string bytes = NumberedBytes(0, kTotal);
    const double start = WallSeconds();
    port.driver.UartSend(bytes.substr(0, kTotal / 2));
    port.driver.UartSend(bytes.substr(kTotal / 2));
    const double wall = WallSeconds() - start;
    const std::string reached = port.pty.Read(kTotal, 100);
    state.counters["line_s"] = kTotal * kBitsPerCharacter / 115'200;
    state.counters["send_s"] = wall;
    state.counters["over_line_s"] = wall - state.counters["line_s"];
    state.counters["bytes_reached"] = static_cast<double>(reached.size());
  }
}
BENCHMARK(BM_SendToStalledPeer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TickReader(benchmark::State& state) {
  const auto rate = static_cast<uint32_t>(state.range(0));
  constexpr double kSeconds = 3;
  constexpr uint64_t kRing = 128;
  for (auto _ : state) {
    PtyPort port;
    if (!port.pty.ok() || !port.Open(RateArgument(rate))) {
      state.SkipWithError("no pty");
      return;
    }
    const auto bytesPerSecond = static_cast<uint32_t>(rate / kBitsPerCharacter);
    const auto total = static_cast<uint64_t>(bytesPerSecond * kSeconds);
    uint64_t kept = 0, pcKeeps = 0, mostAtALook = 0, looks = 0, fullAtLook = 0;
    uint64_t writtenAtLastLook = 0;
    {
      testing::PacedWriter writer(port.pty.master(), bytesPerSecond, total);
      const double end = WallSeconds() + kSeconds + 0.3;
      while (WallSeconds() < end) {
        // As the BIOS's tick wait: sleep to the next tick, which only the tick ends.
        const uint32_t tick = BiosTimer::TicksAfter(port.machine.NowMicros()) + 1;
        while (port.machine.NowMicros() < BiosTimer::MicrosOfTick(tick)) {
          port.machine.Idle(BiosTimer::MicrosOfTick(tick) - port.machine.NowMicros(),
                            Machine::IdleDelivery::kAllThatIsThere);
        }
        const uint64_t written = writer.written();
        pcKeeps += std::min(kRing, written - writtenAtLastLook);
        writtenAtLastLook = written;
        uint64_t atThisLook = 0;
        if (port.driver.UartRxCount() == kRing) ++fullAtLook;
        while (!port.driver.UartGetChar().empty()) ++atThisLook;
        kept += atThisLook;
        mostAtALook = std::max(mostAtALook, atThisLook);
        ++looks;
      }
      writer.Join();
    }
    state.counters["line_bps"] = rate;
    state.counters["bytes_sent"] = static_cast<double>(total);
    state.counters["bytes_kept"] = static_cast<double>(kept);
    state.counters["pc_keeps"] = static_cast<double>(pcKeeps);
    state.counters["most_at_a_look"] = static_cast<double>(mostAtALook);
    state.counters["looks"] = static_cast<double>(looks);
    state.counters["ring_full_at"] = static_cast<double>(fullAtLook);
  }
}
BENCHMARK(BM_TickReader)
    ->Arg(19'200)
    ->Arg(38'400)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
        if (static_cast<uint8_t>(c[0]) != NumberedByte(received)) ++outOfOrder;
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

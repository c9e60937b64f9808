// Throughput of the emulated receive path: host bytes -> RBR -> handler -> ring -> UartGetChar.
// The line hands out an endless numbered stream as fast as the UART takes it; the machine runs
// on a fake clock, so the figure is the emulation's own cost. 115,200 bps 8N1 is 11,520 B/s.

#include <benchmark/benchmark.h>

#include "platform/devices/pic8259.h"
#include "platform/devices/uart8250.h"
#include "platform/host/interfaces/serial_line.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk {
namespace {

class StreamLine final : public host::SerialLine {
 public:
  bool Open(host::LineFound& found) override {
    found = {};
    return true;
  }
  void Apply(const host::LineSettings&) override {}
  void SetModemControl(const host::ModemControl&) override {}
  host::ModemStatus ReadModemStatus() override { return host::kNoModemLines; }
  size_t Receive(host::ReceivedChar* out, size_t room) override {
    for (size_t i = 0; i < room; ++i) out[i] = host::ReceivedChar{static_cast<uint8_t>(next_++), 0};
    return room;
  }
  bool ReadyToTransmit() const override { return true; }
  void Transmit(uint8_t) override {}

 private:
  uint32_t next_ = 0;
};

void BM_ReceivePath(benchmark::State& state) {
  const UartOptions options;
  testing::TestMachine test;
  Machine& machine = test.machine;
  Pic8259 pic(machine);
  StreamLine line;
  Uart8250 uart(machine, 0x3F8, line, pic.Line(4), options);
  UartDriver driver(machine);
  Tcq tcq(machine, driver);
  int16_t port = 1, rx = 128, tx = 128;
  StatusCode status = -1;
  tcq.ComOpen(port, rx, tx, status);
  if (status != kUartOpened) state.SkipWithError("open failed");
  uint8_t expected = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const Text c = driver.UartGetChar();
    if (c.empty()) {
      machine.cpu.DeliveryPoint();  // as a program that polls the ring does between reads
      continue;
    }
    if (static_cast<uint8_t>(c[0]) != expected++) state.SkipWithError("byte out of order");
    ++bytes;
  }
  state.SetBytesProcessed(bytes);
  state.counters["x_115200_8N1"] =
      benchmark::Counter(static_cast<double>(bytes) / 11520.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReceivePath);

}  // namespace
}  // namespace varlisk

// The driver's data calls: taking received bytes, queuing bytes to send, the two rings.

#include <algorithm>

#include "platform/devices/uart8250_registers.h"
#include "serial/uart_driver.h"

namespace varlisk {

using namespace uart;

namespace {
// UartPutBytes sleeps this long at most while it waits for room; the transmitter's own deadline
// normally wakes it sooner. Only the transmitter makes room, so a received byte need not end
// the wait, and each wake-up catches up with every character sent meanwhile.
constexpr int64_t kRoomWaitMicros = 10'000;

uint16_t TextLength(const Text& s) {
  return static_cast<uint16_t>(std::min<size_t>(s.size(), 0xFFFF));
}
}  // namespace

Text UartDriver::UartGetChar() {
  UartProgramFields& program = state_.program;
  UartRing& ring = state_.handler.receive;
  if (IsOpen() && ring.count != 0) {
    machine_.cpu.Cli();
    program.resultByte = machine_.memory.Read8(RingAddress(ring, ring.tail));
    --ring.count;
    ring.tail = Advance(ring.tail, ring.size);
    machine_.cpu.Sti();
    program.resultLength = 1;
  } else {
    program.resultLength = 0;
  }
  return Text(program.resultLength, static_cast<char>(program.resultByte));
}

void UartDriver::UartClearRx() {
  UartRing& ring = state_.handler.receive;
  machine_.cpu.Cli();
  ring.head = ring.tail = ring.count = 0;
  machine_.cpu.Sti();
}

void UartDriver::UartClearTx() {
  UartRing& ring = state_.handler.transmit;
  machine_.cpu.Cli();
  ring.head = ring.tail = ring.count = 0;
  machine_.cpu.Sti();
}

void UartDriver::UartSend(const Text& s) {
  machine_.cpu.Sti();
  if (!IsOpen() || s.empty()) return;
  UartPutBytes(reinterpret_cast<const uint8_t*>(s.data()), TextLength(s));
}

void UartDriver::UartSendLine(const Text& s) {
  machine_.cpu.Sti();
  if (!IsOpen() || s.empty()) return;
  UartPutBytes(reinterpret_cast<const uint8_t*>(s.data()), TextLength(s));
  UartPutBytes(state_.program.crLf.data(), static_cast<uint16_t>(state_.program.crLf.size()));
}

void UartDriver::UartPutBytes(const uint8_t* bytes, uint16_t n) {
  UartRing& ring = state_.handler.transmit;
  IoBus& io = machine_.io;
  const uint16_t ierPort = state_.handler.portBase + kInterruptEnable;
  // The handler never reads the head, so it is kept here and stored at the end.
  uint16_t head = ring.head;
  for (uint16_t i = 0; i < n; ++i) {
    // No time-out: the handler makes room as the UART sends.
    while (ring.count >= ring.size) {
      machine_.Idle(kRoomWaitMicros, Machine::IdleDelivery::kAllThatIsThere);
    }
    machine_.cpu.Cli();
    machine_.memory.Write8(RingAddress(ring, head), bytes[i]);
    head = Advance(head, ring.size);
    ++ring.count;
    // Setting IER bit 1 starts (or keeps) the transmitter-empty interrupt.
    io.Out8(ierPort, io.In8(ierPort) | kIerTransmitterEmpty);
    machine_.cpu.Sti();
  }
  ring.head = head;
}

}  // namespace varlisk

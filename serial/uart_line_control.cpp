// The driver's line settings: rate, framing, DTR and the carrier.

#include "platform/devices/uart8250_registers.h"
#include "serial/uart_driver.h"

namespace varlisk {

using namespace uart;

void UartDriver::UartSetRate(const int32_t& rate) {
  if (!IsOpen()) return;
  // Only 2 to 65535: the upper half of the rate must be 0.
  if ((static_cast<uint32_t>(rate) >> 16) != 0 || rate < 2) return;
  const uint16_t divisor = static_cast<uint16_t>(kBaseBitsPerSecond / static_cast<uint32_t>(rate));
  IoBus& io = machine_.io;
  const uint16_t base = state_.handler.portBase;
  machine_.cpu.Cli();
  io.Out8(base + kLineControl, io.In8(base + kLineControl) | kLcrDivisorLatch);
  io.Out16(base + kData, divisor);  // low byte to DLL, high byte to DLM
  io.Out8(base + kLineControl,
          static_cast<uint8_t>(io.In8(base + kLineControl) & ~kLcrDivisorLatch));
  machine_.cpu.Sti();
}

void UartDriver::UartSetFraming(int16_t parity, int16_t dataBits, int16_t stopBits) {
  if (!IsOpen()) return;
  const uint8_t p = static_cast<uint8_t>(parity);
  const uint8_t d = static_cast<uint8_t>(dataBits);
  const uint8_t s = static_cast<uint8_t>(stopBits);
  uint8_t lcr = static_cast<uint8_t>(((d - 5) & 3) | (((s - 1) & 1) << 2));
  if (p != 0) lcr |= static_cast<uint8_t>(kLcrParityEnable | (((p - 1) & 3) << 4));
  // Written whole: the divisor latch and break bits become 0.
  machine_.io.Out8(state_.handler.portBase + kLineControl, lcr);
}

void UartDriver::UartSetDtr(int16_t on) {
  if (!IsOpen()) return;
  IoBus& io = machine_.io;
  const uint16_t port = state_.handler.portBase + kModemControl;
  const uint8_t mcr = io.In8(port);
  io.Out8(port,
          on != 0 ? static_cast<uint8_t>(mcr | kMcrDtr) : static_cast<uint8_t>(mcr & ~kMcrDtr));
}

int16_t UartDriver::UartCarrier() {
  if (!IsOpen()) return kFalse;
  return (machine_.io.In8(state_.handler.portBase + kModemStatus) & kMsrCarrier) ? kTrue : kFalse;
}

}  // namespace varlisk

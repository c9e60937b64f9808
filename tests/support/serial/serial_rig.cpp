/*
 * Assembles a machine with one serial port and gives tests ways to open it, fill its rings, record
 * port accesses and pass fake time. The recorder and other users of the I/O bus observer displace
 * one another, since each sets the same observer.
 */
#include "tests/support/serial/serial_rig.h"

#include <stdexcept>

namespace varlisk::testing {

// Members are built in declaration order, each from earlier ones. uartPort counts from 1 and
// indexes the address table unchecked.
SerialRig::SerialRig(const SerialRigOptions& options)
    : options_(options),
      test(options.machine),
      machine(test.machine),
      pic(machine, options.initialMask),
      line(test.clock),
      uart(machine, kSerialPortAddresses[options.uartPort - 1].base, line,
           pic.Line(kSerialPortAddresses[options.uartPort - 1].irq), options.uart),
      driver(machine),
      tcq(machine, driver) {}

StatusCode SerialRig::Open(int16_t port, uint16_t receiveSize, uint16_t transmitSize) {
  StatusCode status = -1;
  driver.UartOpen(port, receiveSize, transmitSize, status);
  return status;
}

StatusCode SerialRig::OpenWithBytesInBothRings(std::string_view received, std::string_view sent) {
  const StatusCode status = Open();
  if (status != kUartOpened) return status;
  line.Inject(received);
  // The received bytes must arrive before the transmitter is held off and the second ring filled.
  RunFor(100);
  line.SetReadyToTransmit(false);
  driver.UartSend(Text(sent));
  return status;
}

void SerialRig::Record() {
  accesses_.clear();
  interruptsEnabledAt_.clear();
  machine.io.SetObserver([this](const IoAccess& access) {
    accesses_.push_back(access);
    interruptsEnabledAt_.push_back(machine.cpu.InterruptsEnabled());
  });
}

void SerialRig::StopRecording() {
  machine.io.SetObserver(nullptr);
}

size_t SerialRig::SerialAccessCount() const {
  size_t count = 0;
  for (const IoAccess& a : accesses_) {
    if ((a.port >= base() && a.port < base() + 8) || a.port == 0x20 || a.port == 0x21) ++count;
  }
  return count;
}

// One Idle may stop short of the end, so it is repeated with the time left. More than 10,000 calls
// in a row without progress throw.
void SerialRig::RunFor(int64_t micros) {
  const int64_t end = machine.NowMicros() + micros;
  int stalled = 0;
  while (machine.NowMicros() < end) {
    const int64_t before = machine.NowMicros();
    machine.Idle(end - before);
    // A device that keeps naming a deadline in the past would spin here for ever.
    stalled = machine.NowMicros() == before ? stalled + 1 : 0;
    if (stalled > 10000) throw std::logic_error("the serial devices never settle");
  }
}

}  // namespace varlisk::testing

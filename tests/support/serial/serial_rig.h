#pragma once
// One serial port on a fresh machine for a test case: the 8259, a UART at the port's address
// on a scripted line, the driver and TCQ. Every port access can be recorded.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/io_bus.h"
#include "platform/devices/pic8259.h"
#include "platform/devices/serial_ports.h"
#include "platform/devices/uart8250.h"
#include "serial/tcq.h"
#include "serial/uart_driver.h"
#include "tests/support/platform/test_machine.h"
#include "tests/support/serial/scripted_serial_line.h"

namespace varlisk::testing {

struct SerialRigOptions {
  int uartPort = 1;  // which of the four addresses the UART sits at
  UartOptions uart{};
  uint8_t initialMask = pic::kBiosMask;
  MachineSettings machine{};
};

class SerialRig {
 public:
  explicit SerialRig(const SerialRigOptions& options = {});

  // Opens through the driver; returns the status.
  StatusCode Open(int16_t port = 1, uint16_t receiveSize = 128, uint16_t transmitSize = 128);

  // Opens the port, lets received arrive and queues sent behind a line that holds the
  // transmitter off, so that both rings hold bytes; returns the open's status.
  StatusCode OpenWithBytesInBothRings(std::string_view received, std::string_view sent);

  // Starts recording every port access (and forgets earlier ones).
  void Record();
  void StopRecording();
  const std::vector<IoAccess>& accesses() const { return accesses_; }
  // Whether interrupts were enabled at each recorded access, in the same order.
  const std::vector<bool>& interruptsEnabledAt() const { return interruptsEnabledAt_; }
  // Accesses to the UART's eight registers and the 8259's two ports only.
  size_t SerialAccessCount() const;

  // Lets the machine run until nothing more is due, at most maxMicros of fake time.
  void RunFor(int64_t micros);

  uint16_t base() const { return kSerialPortAddresses[options_.uartPort - 1].base; }
  uint8_t RingByte(const UartRing& ring, uint16_t index) const {
    return machine.memory.Read8(uint32_t{ring.buffer} * 16 + index);
  }

  SerialRigOptions options_;
  TestMachine test;
  Machine& machine;
  Pic8259 pic;
  ScriptedSerialLine line;
  Uart8250 uart;
  UartDriver driver;
  Tcq tcq;

 private:
  std::vector<IoAccess> accesses_;
  std::vector<bool> interruptsEnabledAt_;
};

}  // namespace varlisk::testing

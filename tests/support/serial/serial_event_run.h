#pragma once
// Drives the driver and the UART model through a sequence of events decoded from bytes (the
// peer sends, the program takes and sends, time passes, modem lines change, rings are cleared,
// the line is reset, the port is closed and opened again) and checks after every step:
// - the ring invariants, and that each ring holds exactly the bytes a model says it should;
// - every byte the peer sent reaches the handler, in order: nothing is lost below the driver;
// - a byte is dropped only when the receive ring is full;
// - UartGetChar and the peer see the bytes in the order they were sent;
// - the handler never runs inside a guarded section (it never finds a ring half-changed or the
//   divisor latch open), and sends one end-of-interrupt per entry.
// Used by the randomised test and by the fuzz target.

#include <cstddef>
#include <cstdint>
#include <string>

namespace varlisk::testing {

struct SerialRunResult {
  std::string failure;  // empty when every check held
  uint64_t received = 0;
  uint64_t dropped = 0;
  uint64_t sent = 0;
  uint64_t interrupts = 0;

  bool ok() const { return failure.empty(); }
};

SerialRunResult RunSerialEvents(const uint8_t* data, size_t size);

}  // namespace varlisk::testing

#pragma once
// The driver's one state record. Its fields fall into two groups: those kept with the
// program's other data, and those kept beside the interrupt handler's code, which the handler
// reaches without the program's data segment. All are 0 when the program starts.

#include <array>
#include <cstdint>

#include "platform/core/types.h"

namespace varlisk {

// A ring of bytes in a DOS memory block. head == (tail + count) mod size; all size bytes are
// used, and count tells a full ring from an empty one.
struct UartRing {
  uint16_t buffer = 0;  // segment of the DOS block holding the bytes
  uint16_t size = 0;    // capacity in bytes, as passed to open
  uint16_t head = 0;    // next byte to store
  uint16_t tail = 0;    // next byte to take
  uint16_t count = 0;   // bytes held
};

// Kept with the program's other data.
struct UartProgramFields {
  uint8_t openFlag = 0;
  uint8_t maskBit = 0;       // the open port's bit in the 8259 mask register
  uint8_t vectorNumber = 0;  // the open port's interrupt vector
  uint8_t savedIer = 0;
  uint8_t savedInterruptMask = 0;
  uint8_t savedMcr = 0;
  FarPtr savedVector{};  // the handler the vector held before open
  // The result of the last UartGetChar: a length of 0 or 1 and the byte.
  uint16_t resultLength = 0;
  uint8_t resultByte = 0;
  // What UartSendLine sends after the text.
  std::array<uint8_t, 2> crLf{0x0D, 0x0A};
};

// Kept beside the interrupt handler.
struct UartHandlerFields {
  uint16_t portBase = 0;
  UartRing receive;
  UartRing transmit;
};

struct UartState {
  UartProgramFields program;
  UartHandlerFields handler;
};

}  // namespace varlisk

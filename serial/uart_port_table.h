#pragma once
// The driver's built-in table of the PC's four serial ports, indexed by port number minus 1.
// Ports 3 and 4 share the IRQs and vectors of ports 1 and 2.

#include <array>
#include <cstdint>

namespace varlisk {

struct UartPortRow {
  uint16_t base;   // base I/O address of the UART
  uint8_t vector;  // interrupt vector of its IRQ (8 + IRQ on the master 8259)
  uint8_t irq;
};

inline constexpr std::array<UartPortRow, 4> UartPortTable{{
    {0x3F8, 0x0C, 4},
    {0x2F8, 0x0B, 3},
    {0x3E8, 0x0C, 4},
    {0x2E8, 0x0B, 3},
}};

}  // namespace varlisk

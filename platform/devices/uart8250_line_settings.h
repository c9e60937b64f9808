#pragma once
// Between the UART's divisor latch and line control register and the settings a line takes.

#include <cstdint>

#include "platform/host/interfaces/serial_line.h"

namespace varlisk::uart {

// A divisor of 0 divides by 65536, as the counter wraps. The rate is rounded to whole bits per
// second (divisor 1047 gives 110).
uint32_t BitsPerSecondForDivisor(uint16_t divisor);
// The divisor that comes nearest to the rate (1 for anything at or above 115200).
uint16_t DivisorForBitsPerSecond(uint32_t bitsPerSecond);

host::LineSettings LineSettingsFor(uint8_t lineControl, uint16_t divisor);
// The line control value (framing and break, divisor latch bit clear) for the settings.
uint8_t LineControlFor(const host::LineSettings& settings);

// One character on the wire, start bit to last stop bit, in nanoseconds.
int64_t CharacterNanos(uint8_t lineControl, uint16_t divisor);

}  // namespace varlisk::uart

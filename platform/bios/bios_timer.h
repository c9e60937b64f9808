#pragma once
// The system timer's tick count (interrupt 1Ah, function 00h): the 8253 divides 1,193,182 Hz by
// 65,536, about 18.2 ticks a second, counted from when the machine started and kept in the BIOS
// data area.

#include <cstdint>

#include "platform/core/pc_hardware.h"

namespace varlisk {

class BiosTimer {
 public:
  // The PC's timer chip runs at 1.193182 MHz and the BIOS divides by 65536: 18.2 ticks a second.
  static constexpr int64_t kTimerInputHz = 1'193'182;
  static constexpr int64_t kTimerDivisor = 65'536;

  explicit BiosTimer(PcHardware& machine);

  uint32_t Ticks();
  // Microseconds from now until the count reaches ticks (0 when it already has).
  int64_t MicrosUntil(uint32_t ticks) const;

  static uint32_t TicksAfter(int64_t micros);
  static int64_t MicrosOfTick(uint32_t ticks);

 private:
  PcHardware& machine_;
  int64_t startMicros_;
};

}  // namespace varlisk

/*
 * Derives the tick count from the machine's clock and copies it to the BIOS data area on each
 * Ticks call, so the count in memory is as old as the last call.
 */
#include "platform/bios/bios_timer.h"

#include "platform/bios/bios_data_area.h"

namespace varlisk {

BiosTimer::BiosTimer(PcHardware& machine) : machine_(machine), startMicros_(machine.NowMicros()) {
  Ticks();
}

uint32_t BiosTimer::TicksAfter(int64_t micros) {
  return static_cast<uint32_t>(micros * kTimerInputHz / (kTimerDivisor * 1'000'000));
}

// Rounds up so that TicksAfter gives the same tick back: tick 1 falls at 54,925.4 microseconds,
// and 54,925 would still count as 0.
int64_t BiosTimer::MicrosOfTick(uint32_t ticks) {
  const int64_t scaled = static_cast<int64_t>(ticks) * kTimerDivisor * 1'000'000;
  return (scaled + kTimerInputHz - 1) / kTimerInputHz;
}

uint32_t BiosTimer::Ticks() {
  const uint32_t ticks = TicksAfter(machine_.NowMicros() - startMicros_);
  machine_.memory.Write16(bios_data::Address(bios_data::kTickCount), static_cast<uint16_t>(ticks));
  machine_.memory.Write16(bios_data::Address(bios_data::kTickCount + 2),
                          static_cast<uint16_t>(ticks >> 16));
  return ticks;
}

int64_t BiosTimer::MicrosUntil(uint32_t ticks) const {
  const int64_t remaining = startMicros_ + MicrosOfTick(ticks) - machine_.NowMicros();
  return remaining > 0 ? remaining : 0;
}

}  // namespace varlisk

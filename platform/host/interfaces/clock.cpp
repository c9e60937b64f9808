/*
 * Reads CLOCK_MONOTONIC, which setting the wall clock does not move, through one shared
 * MonotonicClock.
 */
#include "platform/host/interfaces/clock.h"

#include <time.h>

namespace varlisk::host {

int64_t MonotonicClock::NowMicros() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The division drops part microseconds: 2 s and 1,500 ns give 2,000,001.
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace varlisk::host

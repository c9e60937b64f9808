#include "platform/host/serial_read_pacing.h"

#include <algorithm>

namespace varlisk::host {

void SerialReadPacing::Read(int64_t nowMicros, size_t got, size_t asked) {
  armed_ = false;
  lastReadMicros_ = nowMicros;
  const int64_t nowNanos = nowMicros * 1000;
  streaming_ = got > 0;
  if (got > 0) {
    const int64_t endingNow = nowNanos - static_cast<int64_t>(got - 1) * characterNanos_;
    int64_t first = std::max(endingNow, quietSinceNanos_);
    if (lastArrivalNanos_ >= 0) first = std::max(first, lastArrivalNanos_ + characterNanos_);
    batchFirstNanos_ = first;
    lastArrivalNanos_ = ArrivalNanos(got - 1);
  }
  // A read that filled the read-ahead may have left more in the kernel: the next comes as soon
  // as the read-ahead is empty.
  moreWaiting_ = got == asked;
  if (moreWaiting_) {
    nextReadMicros_ = nowMicros;
    return;
  }
  quietSinceNanos_ = nowNanos;
  nextReadMicros_ = nowMicros + kReadBetweenSleepsMicros;
}

int64_t SerialReadPacing::SleepReadMicros() const {
  if (WaitOnDescriptor()) return -1;
  const int64_t lineTime = static_cast<int64_t>(kStreamingWakeBytes) * characterNanos_ / 1000;
  return lastReadMicros_ + std::min(lineTime, kLongestSleepMicros);
}

}  // namespace varlisk::host

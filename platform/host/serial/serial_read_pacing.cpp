#include "platform/host/serial/serial_read_pacing.h"

#include <algorithm>

namespace varlisk::host {

void SerialReadPacing::SetCharacterNanos(int64_t nanos) {
  const int64_t wanted = nanos > 0 ? nanos : 1;
  if (wanted == characterNanos_) return;
  characterNanos_ = wanted;
  streamFirstNanos_ = -1;
}

void SerialReadPacing::Read(int64_t nowMicros, size_t got, size_t asked) {
  armed_ = false;
  lastReadMicros_ = nowMicros;
  const int64_t nowNanos = nowMicros * 1000;
  streaming_ = got > 0;
  if (got == 0) {
    streamFirstNanos_ = -1;  // the stream, if any, has ended
  } else {
    // Both bounds give or take the host's steps, in which the bytes reached the kernel.
    const int64_t step = kHostStepMicros * 1000;
    const int64_t span = static_cast<int64_t>(got - 1) * characterNanos_;
    int64_t first = std::max(nowNanos - span, quietSinceNanos_ - step);
    if (streamFirstNanos_ < 0) {
      streamFirstNanos_ = first;
      streamBytes_ = 0;
    }
    // Not ahead of the line's own schedule since the stream began: a peer faster than the line
    // (a pty knows no rate) is paced at the line's rate. A receiver takes a peer whose clock
    // runs fast within its tolerance at the peer's rate: such a stream is never held behind.
    const int64_t lineNanos = static_cast<int64_t>(streamBytes_) * characterNanos_;
    const int64_t scheduled =
        streamFirstNanos_ + lineNanos - lineNanos / kFastPeerToleranceShare - step;
    batchFirstNanos_ = std::max(first, scheduled);
    streamBytes_ += got;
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

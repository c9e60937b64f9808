#include "platform/host/serial/serial_read_pacing.h"

#include <algorithm>

namespace varlisk::host {

void SerialReadPacing::SetCharacterNanos(int64_t nanos) {
  const int64_t wanted = nanos > 0 ? nanos : 1;
  if (wanted == characterNanos_) return;
  characterNanos_ = wanted;
  paceNanos_ = std::max<int64_t>(wanted - wanted / kFastPeerToleranceShare, 1);
  streamNextNanos_.reset();
}

void SerialReadPacing::Read(int64_t nowMicros, size_t got, size_t asked) {
  armed_ = false;
  lastReadMicros_ = nowMicros;
  const int64_t nowNanos = nowMicros * 1000;
  streaming_ = got > 0;
  if (got == 0) {
    streamNextNanos_.reset();  // the stream, if any, has ended
  } else {
    // The batch ends at the read (bytes in the kernel have arrived), but begins no earlier than
    // the last read that found the kernel drained, less the host's step in which they came.
    const int64_t step = kHostStepMicros * 1000;
    const int64_t span = static_cast<int64_t>(got - 1) * paceNanos_;
    int64_t first = std::max(nowNanos - span, quietSinceNanos_ - step);
    // Within a stream, bytes come no faster than a fast far end's characters, give or take one
    // host step: a peer faster than that (a pty knows no rate) is held to it, and a stream held
    // back stays back rather than catching up in a burst no line could bring.
    if (streamNextNanos_) first = std::max(first, *streamNextNanos_ - step);
    batchFirstNanos_ = first;
    streamNextNanos_ =
        std::max(streamNextNanos_.value_or(first), first) + static_cast<int64_t>(got) * paceNanos_;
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

#pragma once
// The machine's sense of time. Real runs read the host's monotonic clock; tests drive a fake one,
// so that timer ticks, line rates and waits are deterministic.

#include <cstdint>

namespace varlisk::host {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since an arbitrary fixed start; never goes backwards.
  virtual int64_t NowMicros() const = 0;
};

class MonotonicClock final : public Clock {
 public:
  int64_t NowMicros() const override;
};

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t startMicros = 0) : now_(startMicros) {}
  int64_t NowMicros() const override { return now_; }
  void Advance(int64_t micros) { now_ += micros; }
  void Set(int64_t micros) { now_ = micros; }

 private:
  int64_t now_;
};

// The process-wide real clock, for code that has no machine at hand.
Clock& SystemClock();

}  // namespace varlisk::host

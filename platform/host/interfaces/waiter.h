#pragma once
// Blocking while the program idles. The machine hands the waiter the host descriptors its
// devices listen on and the time until the next device deadline; the waiter sleeps until one of
// them is ready or the time is up, so an idle program uses no CPU.

#include <cstdint>
#include <span>

#include "platform/host/interfaces/clock.h"

namespace varlisk::host {

inline constexpr int64_t kWaitForever = -1;

// A descriptor a device listens on, and what the wait found there.
struct WaitedDescriptor {
  int fd = -1;
  // Set by the wait: the descriptor may have news for its device. Left false, the host had
  // nothing new there when the wait ended, and the device need not ask.
  bool readable = false;
};

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns when a descriptor in fds is readable, the timeout has passed, or a signal arrived,
  // and marks the descriptors that were readable. A wait that cannot tell (a signal, a clock of
  // its own) marks them all.
  virtual void Wait(std::span<WaitedDescriptor> fds, int64_t timeoutMicros) = 0;
};

// For a wait that cannot tell which descriptors are readable.
inline void MarkAllReadable(std::span<WaitedDescriptor> fds) {
  for (WaitedDescriptor& waited : fds) waited.readable = true;
}

// poll(2) on the real descriptors.
class PollWaiter final : public Waiter {
 public:
  void Wait(std::span<WaitedDescriptor> fds, int64_t timeoutMicros) override;
};

// For tests: nothing is ever readable; the fake clock jumps to the end of the timeout. It
// cannot tell about real descriptors, so it marks them all readable.
// Waiting forever on a fake clock would hang the test, so it is reported as a logic error.
class FakeWaiter final : public Waiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
  void Wait(std::span<WaitedDescriptor> fds, int64_t timeoutMicros) override;
  int64_t waits() const { return waits_; }

 private:
  FakeClock& clock_;
  int64_t waits_ = 0;
};

}  // namespace varlisk::host

#pragma once
// Blocking while the program idles. The machine hands the waiter the host descriptors its
// devices listen on and the time until the next device deadline; the waiter sleeps until one of
// them is ready or the time is up, so an idle program uses no CPU.

#include <cstdint>
#include <span>

#include "platform/host/interfaces/clock.h"

namespace varlisk::host {

inline constexpr int64_t kWaitForever = -1;

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns when a descriptor in fds is readable, the timeout has passed, or a signal arrived.
  // False only when the time ran out and none of fds had become readable: their devices then
  // know that the host has nothing new for them.
  virtual bool Wait(std::span<const int> fds, int64_t timeoutMicros) = 0;
};

// poll(2) on the real descriptors.
class PollWaiter final : public Waiter {
 public:
  bool Wait(std::span<const int> fds, int64_t timeoutMicros) override;
};

// For tests: nothing is ever readable; the fake clock jumps to the end of the timeout. It
// cannot tell about real descriptors, so it never reports them quiet.
// Waiting forever on a fake clock would hang the test, so it is reported as a logic error.
class FakeWaiter final : public Waiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
  bool Wait(std::span<const int> fds, int64_t timeoutMicros) override;
  int64_t waits() const { return waits_; }

 private:
  FakeClock& clock_;
  int64_t waits_ = 0;
};

}  // namespace varlisk::host

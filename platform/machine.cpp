#include "platform/machine.h"

#include <algorithm>
#include <vector>

namespace varlisk {

Machine::Machine(const MachineSettings& settings, host::Clock* clock, host::Waiter* waiter)
    : dosMemory(memory, settings.memory),
      heap(dosMemory, settings.memory.programParagraphs),
      clock_(clock),
      waiter_(waiter) {
  if (clock_ == nullptr) {
    ownClock_ = std::make_unique<host::MonotonicClock>();
    clock_ = ownClock_.get();
  }
  if (waiter_ == nullptr) {
    ownWaiter_ = std::make_unique<host::PollWaiter>();
    waiter_ = ownWaiter_.get();
  }
  for (int vector = 0; vector < 256; ++vector) {
    vectors.Set(static_cast<uint8_t>(vector), HandlerRegistry::kDummyHandler);
  }
}

int64_t Machine::WaitTimeout(int64_t maxMicros, std::vector<int>* descriptors) const {
  int64_t timeout = maxMicros;
  const int64_t now = clock_->NowMicros();
  for (const Device* device : cpu.devices()) {
    if (descriptors != nullptr) {
      if (const int fd = device->WaitDescriptor(); fd >= 0) descriptors->push_back(fd);
    }
    if (const int64_t deadline = device->NextDeadlineMicros(); deadline >= 0) {
      const int64_t untilDeadline = std::max<int64_t>(deadline - now, 0);
      timeout = timeout < 0 ? untilDeadline : std::min(timeout, untilDeadline);
    }
  }
  return timeout;
}

void Machine::Idle(int64_t maxMicros) {
  std::vector<int> descriptors;
  const int64_t timeout = WaitTimeout(maxMicros, &descriptors);
  if (timeout != 0) waiter_->Wait(descriptors, timeout);
  // What the devices already hold (a host line's read-ahead, one character per round through a
  // UART without FIFOs) is all delivered in this one step, so that the program's wait loop
  // goes round once per wake-up rather than once per byte. A round ends the step when it took
  // no interrupt: nothing the program can see changed, and a device whose deadline stays past
  // must not hold it here.
  for (int round = 0; round < kMaxIdleRounds; ++round) {
    const uint64_t takenBefore = cpu.hardwareInterruptsTaken();
    cpu.PollDevices();
    cpu.TakePendingInterrupts();
    if (cpu.hardwareInterruptsTaken() == takenBefore ||
        WaitTimeout(host::kWaitForever, nullptr) != 0) {
      break;
    }
  }
}

}  // namespace varlisk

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

void Machine::Idle(int64_t maxMicros) {
  std::vector<int> descriptors;
  int64_t timeout = maxMicros;
  const int64_t now = clock_->NowMicros();
  for (const Device* device : cpu.devices()) {
    if (const int fd = device->WaitDescriptor(); fd >= 0) descriptors.push_back(fd);
    if (const int64_t deadline = device->NextDeadlineMicros(); deadline >= 0) {
      const int64_t untilDeadline = std::max<int64_t>(deadline - now, 0);
      timeout = timeout < 0 ? untilDeadline : std::min(timeout, untilDeadline);
    }
  }
  if (timeout != 0) waiter_->Wait(descriptors, timeout);
  cpu.PollDevices();
  cpu.TakePendingInterrupts();
}

}  // namespace varlisk

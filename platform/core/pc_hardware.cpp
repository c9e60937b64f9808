#include "platform/core/pc_hardware.h"

#include <algorithm>
#include <vector>

namespace varlisk {

PcHardware::PcHardware(host::Clock* clock, host::Waiter* waiter) : clock_(clock), waiter_(waiter) {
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

int64_t PcHardware::WaitTimeout(int64_t maxMicros) {
  int64_t timeout = maxMicros;
  const int64_t now = clock_->NowMicros();
  waited_.clear();
  waitedAt_.clear();
  for (const Device* device : cpu.devices()) {
    int at = -1;
    if (const int fd = device->WaitDescriptor(); fd >= 0) {
      at = static_cast<int>(waited_.size());
      waited_.push_back(host::WaitedDescriptor{fd});
    }
    waitedAt_.push_back(at);
    if (const int64_t deadline = device->NextDeadlineMicros(); deadline >= 0) {
      const int64_t untilDeadline = std::max<int64_t>(deadline - now, 0);
      timeout = timeout < 0 ? untilDeadline : std::min(timeout, untilDeadline);
    }
  }
  return timeout;
}

bool PcHardware::PollDevicesDueBy(int64_t now) {
  bool polled = false;
  // By index, as the processor polls: a device may detach itself while polled.
  const std::vector<Device*>& devices = cpu.devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const int64_t deadline = devices[i]->NextDeadlineMicros();
    if (deadline < 0 || deadline > now) continue;
    devices[i]->Poll();
    polled = true;
  }
  return polled;
}

void PcHardware::Idle(int64_t maxMicros, IdleDelivery delivery) {
  const std::vector<Device*>& devices = cpu.devices();
  const bool newsEndsWait = delivery == IdleDelivery::kOneRound;
  for (size_t i = 0; i < devices.size(); ++i) devices[i]->BeforeWait(newsEndsWait);
  const int64_t timeout = WaitTimeout(maxMicros);
  if (timeout != 0) {
    waiter_->Wait(waited_, timeout);
    for (size_t i = 0; i < devices.size(); ++i) {
      const int at = i < waitedAt_.size() ? waitedAt_[i] : -1;
      devices[i]->AfterWait(at >= 0 && !waited_[static_cast<size_t>(at)].readable);
    }
  }
  const int64_t stepMicros = clock_->NowMicros();
  uint64_t takenBefore = cpu.hardwareInterruptsTaken();
  cpu.PollDevices();
  cpu.TakePendingInterrupts();
  if (delivery == IdleDelivery::kOneRound) return;
  // What the devices already hold (a host line's read-ahead, one character per round through a
  // UART without FIFOs). After the first round only the devices with something due by the
  // step's start are polled (the rest wait for the next step), and the step ends after a round
  // that took no interrupt: nothing the program can see changed, and a device whose deadline
  // stays past must not hold it here.
  for (int round = 1; round < kMaxIdleRounds; ++round) {
    if (cpu.hardwareInterruptsTaken() == takenBefore) break;
    takenBefore = cpu.hardwareInterruptsTaken();
    if (!PollDevicesDueBy(stepMicros)) break;
    cpu.TakePendingInterrupts();
  }
}

}  // namespace varlisk

#include "platform/core/cpu.h"

#include <algorithm>

namespace varlisk {

namespace {
// A controller that keeps acknowledging (a handler that never sends end-of-interrupt to a
// level-triggered line) must not hang the program at one delivery point.
constexpr int kMaxInterruptsPerDeliveryPoint = 256;
}  // namespace

void Cpu::Sti() {
  const bool wasEnabled = interruptsEnabled_;
  interruptsEnabled_ = true;
  if (!wasEnabled) DeliveryPoint();
}

void Cpu::Interrupt(uint8_t vector, Registers& registers) {
  if (const InterruptHandler* handler = handlers_.Find(vectors_.Get(vector))) (*handler)(registers);
}

void Cpu::AttachDevice(Device* device) {
  if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) {
    devices_.push_back(device);
  }
}

void Cpu::DetachDevice(Device* device) {
  std::erase(devices_, device);
}

void Cpu::PollDevices() {
  // Runs at every delivery point, so no copy of the list: by index, which stays safe when a
  // device detaches itself while polled (the next one may then wait for the next point).
  for (size_t i = 0; i < devices_.size(); ++i) devices_[i]->Poll();
}

void Cpu::TakePendingInterrupts() {
  if (controller_ == nullptr) return;
  for (int taken = 0; taken < kMaxInterruptsPerDeliveryPoint; ++taken) {
    if (!interruptsEnabled_ || inHardwareInterrupt_) return;
    const std::optional<uint8_t> vector = controller_->AcknowledgeInterrupt();
    if (!vector) return;
    // The processor clears IF on entry; IRET puts the flags back as they were.
    inHardwareInterrupt_ = true;
    interruptsEnabled_ = false;
    ++hardwareInterruptsTaken_;
    Registers registers;
    Interrupt(*vector, registers);
    interruptsEnabled_ = true;
    inHardwareInterrupt_ = false;
  }
}

}  // namespace varlisk

#pragma once
// A device that lives partly on the host side (a tty, the keyboard, a scripted peer) and must be
// given a chance to bring host events in. The machine asks each attached device at every
// interrupt delivery point and after every idle wait.

#include <cstdint>

namespace varlisk {

class Device {
 public:
  virtual ~Device() = default;
  // Bring in what the host side has ready (received bytes, modem changes, elapsed time). Called
  // often, at every delivery point: a device rate-limits its own host calls.
  virtual void Poll() {}
  // A host descriptor that becomes readable when the device has news, or -1.
  virtual int WaitDescriptor() const { return -1; }
  // When the device next changes on its own (machine clock, microseconds), or -1 for never.
  virtual int64_t NextDeadlineMicros() const { return -1; }
  // Around each sleep of the machine: before it (asked before the descriptor and deadline), with
  // whether a device's news should end it, and after it, before the device is polled, with
  // whether the wait found nothing on the device's descriptor (false for a device without one):
  // the host then has nothing new for it. BeforeWait also begins an idle step without a sleep.
  virtual void BeforeWait(bool /*newsEndsWait*/) {}
  virtual void AfterWait(bool /*descriptorQuiet*/) {}
};

}  // namespace varlisk

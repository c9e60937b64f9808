#pragma once
// The processor as the program's code sees it: the interrupt flag, software interrupts through
// the vector table, and the taking of hardware interrupts.
//
// Hardware interrupts are taken only at defined delivery points: when interrupts become enabled
// (Sti), after an I/O access made with interrupts enabled, and while the program idles. Never
// while the flag is clear, and never inside a handler, so runs are deterministic and handlers
// never nest.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/handler_registry.h"
#include "platform/core/vector_table.h"

namespace varlisk {

// The interrupt controller's side of the INTA cycle.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  // The vector of the highest-priority request that may be served now, marking it in service;
  // nothing when no request is pending or all are masked or blocked.
  virtual std::optional<uint8_t> AcknowledgeInterrupt() = 0;
};

class Cpu {
 public:
  Cpu(VectorTable& vectors, HandlerRegistry& handlers) : vectors_(vectors), handlers_(handlers) {}

  bool InterruptsEnabled() const { return interruptsEnabled_; }
  void Cli() { interruptsEnabled_ = false; }
  // Enabling interrupts is a delivery point: a request that waited is taken at once.
  void Sti();

  // INT n: calls the handler that the vector names; an address with no handler just returns.
  void Interrupt(uint8_t vector, Registers& registers);

  void AttachInterruptController(InterruptController* controller) { controller_ = controller; }
  void AttachDevice(Device* device);
  void DetachDevice(Device* device);
  const std::vector<Device*>& devices() const { return devices_; }

  // Polls the devices and takes pending hardware interrupts, if interrupts are enabled and no
  // handler is running. Inline so that the many points that find nothing to do (every access
  // from inside a handler) cost no call.
  void DeliveryPoint() {
    if (!interruptsEnabled_ || inHardwareInterrupt_) return;
    PollDevices();
    TakePendingInterrupts();
  }
  void PollDevices();
  // Takes pending hardware interrupts only (no device polling).
  void TakePendingInterrupts();

  bool InHardwareInterrupt() const { return inHardwareInterrupt_; }
  uint64_t hardwareInterruptsTaken() const { return hardwareInterruptsTaken_; }

 private:
  VectorTable& vectors_;
  HandlerRegistry& handlers_;
  InterruptController* controller_ = nullptr;
  std::vector<Device*> devices_;
  bool interruptsEnabled_ = true;
  bool inHardwareInterrupt_ = false;
  uint64_t hardwareInterruptsTaken_ = 0;
};

}  // namespace varlisk

#pragma once
// The PC's hardware: memory, vectors, processor, I/O bus and the clock the devices keep. Devices
// (interrupt controller, UARTs, expanded memory, BIOS) are built on it and attach themselves;
// DOS and the program's heap sit above it (Machine).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/cpu.h"
#include "platform/core/handler_registry.h"
#include "platform/core/io_bus.h"
#include "platform/core/memory.h"
#include "platform/core/vector_table.h"
#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/waiter.h"

namespace varlisk {

class PcHardware {
 public:
  // Without a clock and waiter the machine runs on the host's monotonic clock and poll(2).
  explicit PcHardware(host::Clock* clock = nullptr, host::Waiter* waiter = nullptr);
  PcHardware(const PcHardware&) = delete;
  PcHardware& operator=(const PcHardware&) = delete;

  Memory memory;
  HandlerRegistry handlers;
  VectorTable vectors{memory};
  Cpu cpu{vectors, handlers};
  IoBus io{cpu};

  // DOS functions 35h and 25h.
  FarPtr DosGetVector(uint8_t vector) const { return vectors.Get(vector); }
  void DosSetVector(uint8_t vector, FarPtr handler) { vectors.Set(vector, handler); }

  host::Clock& clock() const { return *clock_; }
  int64_t NowMicros() const { return clock_->NowMicros(); }

  // What ends an idle step's sleep, and how much of what the devices then hold it delivers.
  enum class IdleDelivery {
    // A device's news (a received character) ends the sleep, and one round of polling and
    // interrupts follows: a program that reads what the interrupts bring in gets its turn after
    // every character.
    kOneRound,
    // Only a key, a tick or the time given ends the sleep (devices may sleep longer meanwhile);
    // then round after round while that serves interrupts and a device has more due (at most
    // kMaxIdleRounds), polling only the devices with something due: the machine catches up
    // with every character whose time has come, once per wake-up rather than once per
    // character.
    kAllThatIsThere,
  };

  // The program has nothing to do until something happens: sleeps (no CPU) until a device's
  // descriptor is readable, a device deadline comes, or maxMicros pass (kWaitForever: no
  // limit), then polls the devices and takes pending interrupts.
  void Idle(int64_t maxMicros, IdleDelivery delivery = IdleDelivery::kOneRound);
  // One character a round: a host line's full read-ahead (4 KiB) and a transmit ring's worth
  // fit in one step.
  static constexpr int kMaxIdleRounds = 8192;

 private:
  // The wait until the next device deadline, at most maxMicros (kWaitForever: none); gathers
  // the descriptors to wait on into waited_, and where each device's is into waitedAt_.
  int64_t WaitTimeout(int64_t maxMicros);
  // Polls the devices whose deadline is now (clock microseconds) or earlier; false when there
  // was none.
  bool PollDevicesDueBy(int64_t now);

  std::unique_ptr<host::Clock> ownClock_;
  std::unique_ptr<host::Waiter> ownWaiter_;
  host::Clock* clock_;
  host::Waiter* waiter_;
  // Kept, so that an idle step allocates nothing: the descriptors of the last wait, and per
  // device (by index) its entry there, or -1.
  std::vector<host::WaitedDescriptor> waited_;
  std::vector<int> waitedAt_;
};

}  // namespace varlisk

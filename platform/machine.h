#pragma once
// The PC the program runs on: memory, vectors, processor, I/O bus, DOS's memory manager and the
// program's heap. Devices (interrupt controller, UARTs, expanded memory, BIOS, DOS file and
// program services) are built on a Machine and attach themselves to it; the program owns one
// of each, and a test builds a fresh machine per case.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos_memory.h"
#include "platform/handler_registry.h"
#include "platform/host/clock.h"
#include "platform/host/waiter.h"
#include "platform/io_bus.h"
#include "platform/memory.h"
#include "platform/program_heap.h"
#include "platform/runtime_error.h"
#include "platform/vector_table.h"

namespace varlisk {

struct MachineSettings {
  DosMemorySettings memory;
};

class Machine {
 public:
  // Without a clock and waiter the machine runs on the host's monotonic clock and poll(2).
  explicit Machine(const MachineSettings& settings = {}, host::Clock* clock = nullptr,
                   host::Waiter* waiter = nullptr);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory memory;
  HandlerRegistry handlers;
  VectorTable vectors{memory};
  Cpu cpu{vectors, handlers};
  IoBus io{cpu};
  DosMemory dosMemory;
  ProgramHeap heap;

  // DOS functions 35h and 25h.
  FarPtr DosGetVector(uint8_t vector) const { return vectors.Get(vector); }
  void DosSetVector(uint8_t vector, FarPtr handler) { vectors.Set(vector, handler); }

  // The heap operation the libraries share (see ProgramHeap).
  int32_t ResizeHeap(int32_t delta) { return heap.ResizeHeap(delta); }

  host::Clock& clock() const { return *clock_; }
  int64_t NowMicros() const { return clock_->NowMicros(); }

  // The program has nothing to do until something happens: sleeps (no CPU) until a device's
  // descriptor is readable, a device deadline comes, or maxMicros pass (kWaitForever: no
  // limit), then polls the devices and takes pending interrupts, again and again while that
  // serves interrupts and a device has more due at once (at most kMaxIdleRounds times).
  void Idle(int64_t maxMicros);
  static constexpr int kMaxIdleRounds = 4096;

  RuntimeErrors& runtimeErrors() const { return *runtimeErrors_; }
  // Null puts the plain handler back.
  void SetRuntimeErrors(RuntimeErrors* handler) {
    runtimeErrors_ = handler ? handler : &plainRuntimeErrors_;
  }

 private:
  // The wait until the next device deadline, at most maxMicros (kWaitForever: none); collects
  // the descriptors to wait on when asked.
  int64_t WaitTimeout(int64_t maxMicros, std::vector<int>* descriptors) const;

  std::unique_ptr<host::Clock> ownClock_;
  std::unique_ptr<host::Waiter> ownWaiter_;
  host::Clock* clock_;
  host::Waiter* waiter_;
  PlainRuntimeErrors plainRuntimeErrors_;
  RuntimeErrors* runtimeErrors_ = &plainRuntimeErrors_;
};

}  // namespace varlisk

#pragma once
// The PC the program runs on: its hardware with DOS's memory manager, the program's heap and the
// handler of fatal run-time errors. The libraries and DOS's file and program services are built
// on a Machine; the program owns one, and a test builds a fresh machine per case.

#include <cstdint>

#include "platform/core/pc_hardware.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/program_heap.h"
#include "platform/dos/runtime_error.h"
#include "platform/host/interfaces/clock.h"
#include "platform/host/interfaces/waiter.h"

namespace varlisk {

struct MachineSettings {
  DosMemorySettings memory;
};

class Machine : public PcHardware {
 public:
  // Without a clock and waiter the machine runs on the host's monotonic clock and poll(2).
  explicit Machine(const MachineSettings& settings = {}, host::Clock* clock = nullptr,
                   host::Waiter* waiter = nullptr);

  DosMemory dosMemory;
  ProgramHeap heap;

  // The heap operation the libraries share (see ProgramHeap).
  int32_t ResizeHeap(int32_t delta) { return heap.ResizeHeap(delta); }

  RuntimeErrors& runtimeErrors() const { return *runtimeErrors_; }
  // Null puts the plain handler back.
  void SetRuntimeErrors(RuntimeErrors* handler) {
    runtimeErrors_ = handler ? handler : &plainRuntimeErrors_;
  }

 private:
  PlainRuntimeErrors plainRuntimeErrors_;
  RuntimeErrors* runtimeErrors_ = &plainRuntimeErrors_;
};

}  // namespace varlisk

#pragma once
// The layer's critical-error guard. For the length of one operation the layer's own handler
// sits in the interrupt 24h vector, written straight into the vector table at 0000:0090 as the
// layer always has. The handler notes DOS's critical-error number + 1 in the error byte and
// answers ignore; the operation then counts every DOS call after it as failed.

#include "files/file_layer.h"
#include "platform/critical_error.h"
#include "platform/memory.h"
#include "platform/vector_table.h"

namespace varlisk {

class FileCriticalGuard {
 public:
  FileCriticalGuard(Memory& memory, FileLayerState& state, FarPtr handler)
      : memory_(memory), state_(state) {
    state_.savedCriticalVector = memory_.ReadFarPtr(kVectorAddress);
    memory_.WriteFarPtr(kVectorAddress, handler);
    state_.criticalError = 0;
  }
  ~FileCriticalGuard() { memory_.WriteFarPtr(kVectorAddress, state_.savedCriticalVector); }
  FileCriticalGuard(const FileCriticalGuard&) = delete;
  FileCriticalGuard& operator=(const FileCriticalGuard&) = delete;

 private:
  static constexpr uint32_t kVectorAddress = VectorTable::Address(kCriticalErrorVector);

  Memory& memory_;
  FileLayerState& state_;
};

}  // namespace varlisk

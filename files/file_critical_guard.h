#pragma once
// The layer's critical-error guard. For the length of one operation the layer's own handler
// sits in the interrupt 24h vector, written straight into the vector table at 0000:0090 as the
// layer always has. The handler notes DOS's critical-error number + 1 in the error byte and
// answers ignore; the operation then counts every DOS call after it as failed.

#include <bit>
#include <cstring>

#include "files/file_layer.h"
#include "platform/core/memory.h"
#include "platform/core/vector_table.h"
#include "platform/dos/critical_error.h"

namespace varlisk {

class FileCriticalGuard {
 public:
  FileCriticalGuard(Memory& memory, FileLayerState& state, FarPtr handler)
      : entry_(memory.Span(kVectorAddress, kEntryBytes).data()), state_(state) {
    state_.savedCriticalVector = Load();
    Store(handler);
    state_.criticalError = 0;
  }
  ~FileCriticalGuard() { Store(state_.savedCriticalVector); }
  FileCriticalGuard(const FileCriticalGuard&) = delete;
  FileCriticalGuard& operator=(const FileCriticalGuard&) = delete;

 private:
  static constexpr uint32_t kVectorAddress = VectorTable::Address(kCriticalErrorVector);
  static constexpr size_t kEntryBytes = 4;
  static_assert(std::endian::native == std::endian::little, "vector entries are little-endian");

  // The entry is stored and loaded as one 32-bit word, offset first: every operation swaps it
  // twice, and a word load right behind byte stores would wait for them.
  FarPtr Load() const {
    uint32_t word;
    std::memcpy(&word, entry_, kEntryBytes);
    return FarPtr{static_cast<uint16_t>(word), static_cast<uint16_t>(word >> 16)};
  }
  void Store(FarPtr vector) {
    const uint32_t word = vector.offset | (uint32_t{vector.segment} << 16);
    std::memcpy(entry_, &word, kEntryBytes);
  }

  uint8_t* entry_;  // the vector table lies in one bank of memory, which is never remapped
  FileLayerState& state_;
};

}  // namespace varlisk

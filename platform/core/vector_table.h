#pragma once
// The interrupt vector table at 0000:0000: 256 far pointers, offset word first, kept in the
// machine's memory so that a direct write to 0000:0090 and a DOS call see the same thing.

#include <cstdint>

#include "platform/core/memory.h"

namespace varlisk {

class VectorTable {
 public:
  explicit VectorTable(Memory& memory) : memory_(memory) {}

  FarPtr Get(uint8_t vector) const { return memory_.ReadFarPtr(Address(vector)); }
  void Set(uint8_t vector, FarPtr handler) { memory_.WriteFarPtr(Address(vector), handler); }
  static constexpr uint32_t Address(uint8_t vector) { return vector * 4u; }

 private:
  Memory& memory_;
};

}  // namespace varlisk

#pragma once
// A DOS memory control block: the 16-byte header in the paragraph in front of every DOS memory
// block. The chain of them covers conventional memory without a gap.

#include <cstdint>

#include "platform/core/memory.h"

namespace varlisk {

class MemoryControlBlockView {
 public:
  static constexpr uint8_t kMember = 0x4D;  // 'M': another block follows
  static constexpr uint8_t kLast = 0x5A;    // 'Z': the last block of the chain
  static constexpr uint16_t kFreeOwner = 0;

  MemoryControlBlockView(Memory& memory, uint16_t segment) : memory_(memory), segment_(segment) {}

  uint16_t segment() const { return segment_; }
  // The block's own memory starts in the paragraph after its header.
  uint16_t blockSegment() const { return static_cast<uint16_t>(segment_ + 1); }
  uint32_t nextSegment() const { return uint32_t{segment_} + 1 + paragraphs(); }

  uint8_t type() const { return memory_.Read8(Base()); }
  void set_type(uint8_t type) { memory_.Write8(Base(), type); }
  uint16_t owner() const { return memory_.Read16(Base() + 1); }
  void set_owner(uint16_t psp) { memory_.Write16(Base() + 1, psp); }
  uint16_t paragraphs() const { return memory_.Read16(Base() + 3); }
  void set_paragraphs(uint16_t size) { memory_.Write16(Base() + 3, size); }
  bool free() const { return owner() == kFreeOwner; }
  // Bytes 8 to 15: the owner's program name, blank-padded (DOS 4 and later).
  void set_name(const char (&name)[9]);

 private:
  uint32_t Base() const { return uint32_t{segment_} << 4; }

  Memory& memory_;
  uint16_t segment_;
};

}  // namespace varlisk

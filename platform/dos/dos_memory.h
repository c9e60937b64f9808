#pragma once
// DOS's memory manager: allocate (48h), free (49h) and resize (4Ah) over the chain of memory
// control blocks in conventional memory. The chain is checked before and after every change; a
// damaged chain answers every call with error 7, as DOS does.

#include <cstdint>

#include "platform/core/memory.h"
#include "platform/dos/memory_control_block.h"

namespace varlisk {

struct DosMemorySettings {
  // Installed conventional memory; DOS keeps at most 640 KiB of it.
  uint16_t conventionalKiB = 640;
  // Where the program's arena starts: below it lie the vector table, the BIOS data, DOS with its
  // buffers and drivers, and the resident part of the command interpreter (about 58 KiB).
  uint16_t firstMcbSegment = 0x0E80;
  // The program's own image in its block: PSP, code, data and stack (64 KiB). Everything above
  // it in the block is the heap.
  uint16_t programParagraphs = 0x1000;
};

// The paragraphs a program asks DOS for to hold a buffer of size bytes: (size / 16) + 1, 1 to 16
// bytes more than the buffer needs.
constexpr uint16_t BufferParagraphs(uint16_t size) {
  return static_cast<uint16_t>(size / 16 + 1);
}

class DosMemory {
 public:
  DosMemory(Memory& memory, const DosMemorySettings& settings);

  // The program's PSP: owner of the blocks it allocates, and start of its own block.
  uint16_t programPsp() const { return programPsp_; }
  uint16_t topSegment() const { return topSegment_; }
  uint16_t firstMcbSegment() const { return firstMcb_; }

  // 48h. On success value is the new block's segment; on error 8 value is the largest block
  // available.
  DosResult<uint16_t> Allocate(uint16_t paragraphs);
  // 49h. Error 9 when segment is not the start of a block in the chain.
  DosResult<uint16_t> Free(uint16_t segment);
  // 4Ah. On error 8 value is the largest size the block can have.
  DosResult<uint16_t> Resize(uint16_t segment, uint16_t paragraphs);

  // The size of the block that starts at segment, or 0 when there is none.
  uint16_t BlockParagraphs(uint16_t segment) const;
  uint16_t LargestFreeBlock() const;
  uint32_t FreeParagraphs() const;
  bool ChainIntact() const;

  // Fault injection: the next count allocations are refused with error 8.
  void RefuseAllocations(int count) { refusals_ = count; }
  uint64_t allocations() const { return allocations_; }

 private:
  MemoryControlBlockView Mcb(uint32_t segment) const {
    return MemoryControlBlockView(memory_, static_cast<uint16_t>(segment));
  }
  // The header of the block at segment, if it is one of the chain.
  bool FindMember(uint16_t blockSegment, uint16_t& mcbSegment) const;
  // Joins every run of free blocks into one, as DOS does while it searches the chain.
  void JoinFreeBlocks();
  // Cuts the block at mcbSegment to paragraphs; the rest becomes a free block behind it.
  void Split(uint16_t mcbSegment, uint16_t paragraphs);

  Memory& memory_;
  uint16_t firstMcb_;
  uint16_t topSegment_;
  uint16_t programPsp_;
  int refusals_ = 0;
  uint64_t allocations_ = 0;
};

}  // namespace varlisk

/*
 * Manages conventional memory as a chain of blocks whose headers lie in the machine's own memory,
 * so every walk reads types and sizes back from there. Allocate, Free and Resize share one
 * pattern: check the chain, find a block, change headers through Split and JoinFreeBlocks, then
 * check again. The walks in the helpers stop at the last block's type, which is why the check has
 * to come first. A broken chain found at the start is a DOS error for the caller; one found after
 * a change is a logic_error.
 */
#include "platform/dos/dos_memory.h"

#include <algorithm>
#include <stdexcept>

namespace varlisk {

// A KiB is 64 paragraphs, so 640 KiB puts the top at 0xA000. With the default first header at
// 0x0E80 the program's block starts at 0x0E81 and gets 0xA000 - 0x0E80 - 1 = 0x917F paragraphs.
DosMemory::DosMemory(Memory& memory, const DosMemorySettings& settings)
    : memory_(memory),
      firstMcb_(settings.firstMcbSegment),
      topSegment_(static_cast<uint16_t>(std::min<uint32_t>(settings.conventionalKiB, 640) * 64)),
      programPsp_(static_cast<uint16_t>(settings.firstMcbSegment + 1)) {
  // The 1 is the header's own paragraph. The sum is made in 32 bits so that large settings cannot
  // wrap round and pass.
  if (uint32_t{firstMcb_} + 1 + settings.programParagraphs > topSegment_) {
    throw std::invalid_argument("the program does not fit in conventional memory");
  }
  // At start the program's block holds all free memory, as DOS gives it to an .EXE.
  MemoryControlBlockView program = Mcb(firstMcb_);
  program.set_type(MemoryControlBlockView::kLast);
  program.set_owner(programPsp_);
  program.set_paragraphs(static_cast<uint16_t>(topSegment_ - firstMcb_ - 1));
  program.set_name("VARLISK ");
}

// The next header lies at least one paragraph further on, even behind a block of size 0, so the
// walk ends whatever the memory holds. The last block must end exactly at the top.
bool DosMemory::ChainIntact() const {
  uint32_t segment = firstMcb_;
  while (segment < topSegment_) {
    const MemoryControlBlockView mcb = Mcb(segment);
    const uint32_t next = mcb.nextSegment();
    if (mcb.type() == MemoryControlBlockView::kLast) return next == topSegment_;
    if (mcb.type() != MemoryControlBlockView::kMember || next >= topSegment_) return false;
    segment = next;
  }
  return false;
}

// Matches the start of a block and no segment inside one. On failure mcbSegment keeps its old
// value.
bool DosMemory::FindMember(uint16_t blockSegment, uint16_t& mcbSegment) const {
  for (uint32_t segment = firstMcb_; segment < topSegment_; segment = Mcb(segment).nextSegment()) {
    if (segment + 1 == blockSegment) {
      mcbSegment = static_cast<uint16_t>(segment);
      return true;
    }
    if (Mcb(segment).type() == MemoryControlBlockView::kLast) break;
  }
  return false;
}

// Needs an intact chain, since the last block's type is its sole way out.
void DosMemory::JoinFreeBlocks() {
  uint32_t segment = firstMcb_;
  while (true) {
    MemoryControlBlockView mcb = Mcb(segment);
    if (mcb.type() == MemoryControlBlockView::kLast) return;
    MemoryControlBlockView next = Mcb(mcb.nextSegment());
    // After a join the walk stays on the same block, so a third free block in a row is taken too.
    // The absorbed header becomes usable memory: 0x10 and 0x20 paragraphs join to 0x31.
    if (mcb.free() && next.free()) {
      mcb.set_paragraphs(static_cast<uint16_t>(mcb.paragraphs() + 1 + next.paragraphs()));
      mcb.set_type(next.type());
      continue;
    }
    segment = mcb.nextSegment();
  }
}

void DosMemory::Split(uint16_t mcbSegment, uint16_t paragraphs) {
  MemoryControlBlockView mcb = Mcb(mcbSegment);
  const uint16_t size = mcb.paragraphs();
  if (paragraphs >= size) return;
  // The remainder needs one paragraph for its own header; a remainder of exactly one paragraph
  // becomes a free block of size 0, which DOS allows.
  MemoryControlBlockView rest = Mcb(uint32_t{mcbSegment} + 1 + paragraphs);
  // The rest inherits the old type before the front block becomes a member; the other way round
  // the chain would lose its end mark. Cutting 0x100 paragraphs to 0x40 leaves 0xBF behind the new
  // header.
  rest.set_type(mcb.type());
  rest.set_owner(MemoryControlBlockView::kFreeOwner);
  rest.set_paragraphs(static_cast<uint16_t>(size - paragraphs - 1));
  mcb.set_type(MemoryControlBlockView::kMember);
  mcb.set_paragraphs(paragraphs);
}

// Takes the first block from the bottom that is large enough, not the best fitting one.
DosResult<uint16_t> DosMemory::Allocate(uint16_t paragraphs) {
  if (!ChainIntact()) return {dos_error::kArenaDamaged, 0};
  JoinFreeBlocks();
  if (refusals_ > 0) {
    --refusals_;
    return {dos_error::kNotEnoughMemory, LargestFreeBlock()};
  }
  for (uint32_t segment = firstMcb_;; segment = Mcb(segment).nextSegment()) {
    MemoryControlBlockView mcb = Mcb(segment);
    if (mcb.free() && mcb.paragraphs() >= paragraphs) {
      Split(static_cast<uint16_t>(segment), paragraphs);
      // Split leaves the owner of the front part alone, so until this line the block still counts
      // as free.
      mcb.set_owner(programPsp_);
      ++allocations_;
      if (!ChainIntact()) throw std::logic_error("allocation broke the memory chain");
      return {0, mcb.blockSegment()};
    }
    if (mcb.type() == MemoryControlBlockView::kLast) break;
  }
  return {dos_error::kNotEnoughMemory, LargestFreeBlock()};
}

DosResult<uint16_t> DosMemory::Free(uint16_t segment) {
  if (!ChainIntact()) return {dos_error::kArenaDamaged, 0};
  uint16_t mcbSegment = 0;
  if (!FindMember(segment, mcbSegment)) return {dos_error::kInvalidBlock, 0};
  Mcb(mcbSegment).set_owner(MemoryControlBlockView::kFreeOwner);
  JoinFreeBlocks();
  if (!ChainIntact()) throw std::logic_error("free broke the memory chain");
  return {0, 0};
}

DosResult<uint16_t> DosMemory::Resize(uint16_t segment, uint16_t paragraphs) {
  if (!ChainIntact()) return {dos_error::kArenaDamaged, 0};
  uint16_t mcbSegment = 0;
  if (!FindMember(segment, mcbSegment)) return {dos_error::kInvalidBlock, 0};
  // Joining first lets the growth below look at a single neighbour. The header of an owned block
  // stays where it is, so mcbSegment remains valid.
  JoinFreeBlocks();
  MemoryControlBlockView mcb = Mcb(mcbSegment);
  const uint16_t size = mcb.paragraphs();
  if (paragraphs > size) {
    // Growing takes the free block directly behind, header included.
    uint32_t available = size;
    if (mcb.type() == MemoryControlBlockView::kMember) {
      const MemoryControlBlockView next = Mcb(mcb.nextSegment());
      if (next.free()) available += 1u + next.paragraphs();
    }
    if (available < paragraphs) {
      return {dos_error::kNotEnoughMemory,
              static_cast<uint16_t>(std::min<uint32_t>(available, 0xFFFF))};
    }
    // Enough room with paragraphs above size means that the next block was free. It is swallowed
    // whole, and Split below gives the surplus back.
    const MemoryControlBlockView next = Mcb(mcb.nextSegment());
    mcb.set_type(next.type());
    mcb.set_paragraphs(static_cast<uint16_t>(available));
  }
  Split(mcbSegment, paragraphs);
  // After shrinking, the new free rest may lie directly in front of another free block.
  JoinFreeBlocks();
  if (!ChainIntact()) throw std::logic_error("resize broke the memory chain");
  return {0, segment};
}

uint16_t DosMemory::BlockParagraphs(uint16_t segment) const {
  uint16_t mcbSegment = 0;
  return FindMember(segment, mcbSegment) ? Mcb(mcbSegment).paragraphs() : 0;
}

// Being const, it adds up neighbouring free blocks without changing them.
uint16_t DosMemory::LargestFreeBlock() const {
  if (!ChainIntact()) return 0;
  // Counts runs of free blocks as DOS would after joining them.
  uint32_t largest = 0, run = 0;
  bool inRun = false;
  for (uint32_t segment = firstMcb_;; segment = Mcb(segment).nextSegment()) {
    const MemoryControlBlockView mcb = Mcb(segment);
    if (mcb.free()) {
      run = inRun ? run + 1 + mcb.paragraphs() : mcb.paragraphs();
      inRun = true;
      largest = std::max(largest, run);
    } else {
      inRun = false;
    }
    if (mcb.type() == MemoryControlBlockView::kLast || segment >= topSegment_) break;
  }
  return static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF));
}

// Headers between free blocks are left out, so for unjoined neighbours of 0x10 and 0x20 paragraphs
// this gives 0x30 while LargestFreeBlock gives 0x31.
uint32_t DosMemory::FreeParagraphs() const {
  if (!ChainIntact()) return 0;
  uint32_t total = 0;
  for (uint32_t segment = firstMcb_;; segment = Mcb(segment).nextSegment()) {
    const MemoryControlBlockView mcb = Mcb(segment);
    if (mcb.free()) total += mcb.paragraphs();
    if (mcb.type() == MemoryControlBlockView::kLast || segment >= topSegment_) break;
  }
  return total;
}

}  // namespace varlisk

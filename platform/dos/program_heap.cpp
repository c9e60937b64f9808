/*
 * Moves the border between the program's heap and DOS's free memory by resizing the program's own
 * block.
 */
#include "platform/dos/program_heap.h"

#include <algorithm>

namespace varlisk {

uint32_t ProgramHeap::HeapBytes() const {
  const uint16_t block = BlockParagraphs();
  return block > imageParagraphs_ ? (uint32_t{block} - imageParagraphs_) * 16u : 0u;
}

int32_t ProgramHeap::ResizeHeap(int32_t delta) {
  const uint16_t psp = dos_.programPsp();
  const uint32_t block = BlockParagraphs();
  if (delta < 0) {
    // Negating in 64 bits keeps the lowest int32_t from overflowing. 100 bytes round up to 7
    // paragraphs.
    const uint32_t wanted = (static_cast<uint32_t>(-static_cast<int64_t>(delta)) + 15) / 16;
    const uint32_t heap = block > imageParagraphs_ ? block - imageParagraphs_ : 0;
    const uint32_t given = std::min(wanted, heap);
    if (given > 0) dos_.Resize(psp, static_cast<uint16_t>(block - given));
  } else if (delta > 0) {
    const uint32_t wanted = (static_cast<uint32_t>(delta) + 15) / 16;
    const uint16_t target = static_cast<uint16_t>(std::min<uint32_t>(block + wanted, 0xFFFF));
    const DosResult<uint16_t> grown = dos_.Resize(psp, target);
    // A refused Resize changes no size but reports the largest one possible, which the second call
    // then asks for.
    if (grown.error == dos_error::kNotEnoughMemory && grown.value > block) {
      dos_.Resize(psp, grown.value);
    }
  }
  return static_cast<int32_t>(HeapBytes());
}

}  // namespace varlisk

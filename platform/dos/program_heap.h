#pragma once
// The program's heap: the part of the program's own DOS block above its image. At start it holds
// all free conventional memory, so a library that wants a DOS block of its own first hands part
// of the heap back with ResizeHeap and takes it back afterwards.

#include <cstdint>

#include "platform/dos/dos_memory.h"

namespace varlisk {

class ProgramHeap {
 public:
  // Asks for "all that DOS will give".
  static constexpr int32_t kAll = 999999;

  ProgramHeap(DosMemory& dos, uint16_t imageParagraphs)
      : dos_(dos), imageParagraphs_(imageParagraphs) {}

  // Negative: that many bytes (rounded up to paragraphs) go back to DOS, at most the whole heap.
  // Positive: takes back up to that many bytes, as many as DOS can give. Returns the heap's size
  // in bytes afterwards.
  int32_t ResizeHeap(int32_t delta);
  uint32_t HeapBytes() const;

 private:
  uint16_t BlockParagraphs() const { return dos_.BlockParagraphs(dos_.programPsp()); }

  DosMemory& dos_;
  uint16_t imageParagraphs_;
};

}  // namespace varlisk

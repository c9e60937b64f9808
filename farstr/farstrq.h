#pragma once
// FARSTRQ: the far-string store in the launcher's calling convention (every argument by
// reference). FarStrPut stores a text, adding a block when none has room; when the store cannot
// grow it ends the program with fatal error 7, "Out of memory".

#include <cstdint>

#include "farstr/far_string_store.h"
#include "platform/dos/machine.h"
#include "platform/dos/runtime_error.h"

namespace varlisk {

class Farstrq {
 public:
  static constexpr uint16_t kOutOfMemory = 7;
  static constexpr const char* kOutOfMemoryMessage = "Out of memory";
  static constexpr const char* kModuleName = "FARSTRQ";
  // One DOS memory block of the store with the paragraph of its DOS header.
  static constexpr int32_t kBlockWithHeader = 16400;
  // Where in the module error 7 is raised: a block could not be added, a creation found every
  // handle number used up, or even the added block could not take the text (its map failed).
  // The segment is the program's code segment.
  static constexpr uint16_t kAddBlockRefusedOffset = 0x00C7;
  static constexpr uint16_t kHandlesUsedUpOffset = 0x0061;
  static constexpr uint16_t kNewBlockUnusableOffset = 0x00E4;

  Farstrq(Machine& machine, FarStringStore& store) : machine_(machine), store_(store) {}

  // handle 0 creates (the new handle is written back); any other handle replaces its text, and
  // a handle that no stored text carries is ignored without a word. Only the first 255 bytes of
  // text are kept. Ends the program with error 7 when no block can be added, when the store
  // still has no room after one was added, and when a creation comes after handle 65,535 has
  // been issued.
  void FarStrPut(FarStringHandle& handle, const Text& text);
  // Gives every block back, then lets the heap take back all memory DOS will give.
  void FarStrShutdown();

 private:
  [[noreturn]] void OutOfMemory(uint16_t offset);

  Machine& machine_;
  FarStringStore& store_;
};

}  // namespace varlisk

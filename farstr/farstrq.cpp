#include "farstr/farstrq.h"

#include "platform/dos/program_exit.h"
#include "platform/dos/program_heap.h"

namespace varlisk {

namespace {
// The program's code follows its PSP, which takes 256 bytes (16 paragraphs).
constexpr uint16_t kPspParagraphs = 0x10;
}  // namespace

void Farstrq::OutOfMemory(uint16_t offset) {
  const uint16_t codeSegment =
      static_cast<uint16_t>(machine_.dosMemory.programPsp() + kPspParagraphs);
  machine_.runtimeErrors().Raise(kOutOfMemory, kOutOfMemoryMessage, kModuleName,
                                 FailureLocation{codeSegment, offset});
  // A handler must not return; should one do so, the program still ends here.
  EndProcess(0);
}

void Farstrq::FarStrPut(FarStringHandle& handle, const Text& text) {
  const Text t = text.substr(0, farstr::kMaxTextLength);
  int16_t noRoom = 0;
  StatusCode status = farstr::kStatusOk;
  store_.FarStrStore(handle, t, noRoom, status);
  if (status == farstr::kStatusHandlesUsedUp) OutOfMemory(kHandlesUsedUpOffset);
  if (status != farstr::kStatusOk || noRoom == 0) return;
  // DOS can only give the store a block from memory the heap has handed back.
  machine_.ResizeHeap(-kBlockWithHeader);
  store_.FarStrAddBlock(status);
  machine_.ResizeHeap(kBlockWithHeader);
  if (status != farstr::kStatusOk) OutOfMemory(kAddBlockRefusedOffset);
  // A new block always has room for one record; no room now means the manager could not map
  // a block, and the text would be lost without a word.
  store_.FarStrStore(handle, t, noRoom, status);
  if (noRoom != 0) OutOfMemory(kNewBlockUnusableOffset);
}

void Farstrq::FarStrShutdown() {
  store_.FarStrReleaseAll();
  machine_.ResizeHeap(ProgramHeap::kAll);
}

}  // namespace varlisk

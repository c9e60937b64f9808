/*
 * Checks how the program's heap trades memory with DOS: ResizeHeap takes a signed byte change,
 * shrinks or grows the program's DOS block in whole paragraphs of 16 bytes, and returns the heap
 * size that results. A new machine starts with the heap holding all memory behind a
 * 0x1000-paragraph image, so the tests shrink it first to have something to grow back.
 */
#include "platform/dos/program_heap.h"

#include <gtest/gtest.h>

#include "platform/dos/machine.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk {
namespace {

TEST(ProgramHeapTest, ShrinkGivesBytesToDosAndGrowTakesThemBack) {
  testing::TestMachine t;
  Machine& m = t.machine;
  const uint32_t start = m.heap.HeapBytes();
  EXPECT_EQ(start, (0xA000u - 0x0E80 - 1 - 0x1000) * 16);
  // One far-string block and its header: exactly 1,025 paragraphs.
  EXPECT_EQ(m.ResizeHeap(-16400), static_cast<int32_t>(start - 16400));
  EXPECT_EQ(m.dosMemory.LargestFreeBlock(), 1024);
  DosResult<uint16_t> block = m.dosMemory.Allocate(1024);
  ASSERT_TRUE(block.ok());
  // Nothing is left to take back after the block took it all.
  EXPECT_EQ(m.ResizeHeap(16400), static_cast<int32_t>(start - 16400));
  ASSERT_TRUE(m.dosMemory.Free(block.value).ok());
  EXPECT_EQ(m.ResizeHeap(16400), static_cast<int32_t>(start));
}

TEST(ProgramHeapTest, GrowTakesAsMuchAsDosCanGive) {
  testing::TestMachine t;
  Machine& m = t.machine;
  const uint32_t start = m.heap.HeapBytes();
  m.ResizeHeap(-100000);
  // Both changes are whole paragraphs, 6,250 and 2,500, so no rounding enters the sum.
  EXPECT_EQ(m.ResizeHeap(40000), static_cast<int32_t>(start - 100000 + 40000));
  EXPECT_EQ(m.ResizeHeap(ProgramHeap::kAll), static_cast<int32_t>(start));
}

TEST(ProgramHeapTest, ShrinkStopsAtTheProgramImage) {
  testing::TestMachine t;
  Machine& m = t.machine;
  EXPECT_EQ(m.ResizeHeap(-0x7FFFFFFF), 0);
  EXPECT_EQ(m.dosMemory.BlockParagraphs(m.dosMemory.programPsp()), 0x1000);
  // A change of 0 just reports the current size.
  EXPECT_EQ(m.ResizeHeap(0), 0);
  EXPECT_TRUE(m.dosMemory.ChainIntact());
}

TEST(ProgramHeapTest, RoundsPartialParagraphsUp) {
  struct Case {
    int32_t shrink;
    uint32_t paragraphsFreed;
  };
  for (const Case& c : {Case{-1, 1}, Case{-16, 1}, Case{-17, 2}, Case{-16400, 1025}}) {
    // Each case needs a full heap to start from. Shrinking by 17 bytes takes 2 paragraphs, so the
    // heap loses 32.
    testing::TestMachine t;
    const uint32_t before = t.machine.heap.HeapBytes();
    t.machine.ResizeHeap(c.shrink);
    EXPECT_EQ(before - t.machine.heap.HeapBytes(), c.paragraphsFreed * 16) << c.shrink;
  }
}

}  // namespace
}  // namespace varlisk

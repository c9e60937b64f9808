#include "platform/dos/dos_memory.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/core/memory.h"

namespace varlisk {
namespace {

// A small arena: the program's block starts at 0x1000 and owns everything up to 0x2000.
struct SmallArena {
  SmallArena() : dos(memory, DosMemorySettings{128, 0x1000, 0x0100}) {
    // Give back all but the program's image, so blocks can be allocated.
    dos.Resize(dos.programPsp(), 0x0100);
  }
  Memory memory;
  DosMemory dos;
};

TEST(DosMemoryTest, ProgramBlockHoldsAllFreeMemoryAtStart) {
  Memory memory;
  DosMemory dos(memory, DosMemorySettings{});
  EXPECT_TRUE(dos.ChainIntact());
  EXPECT_EQ(dos.programPsp(), 0x0E81);
  EXPECT_EQ(dos.BlockParagraphs(dos.programPsp()), 0xA000 - 0x0E80 - 1);
  EXPECT_EQ(dos.LargestFreeBlock(), 0);
  // The chain lives in the machine's memory: one last block, owned by the program.
  EXPECT_EQ(memory.Read8(0x0E800), 'Z');
  EXPECT_EQ(memory.Read16(0x0E801), 0x0E81);
  DosResult<uint16_t> refused = dos.Allocate(1);
  EXPECT_EQ(refused.error, dos_error::kNotEnoughMemory);
  EXPECT_EQ(refused.value, 0);
}

TEST(DosMemoryTest, AllocateSplitsFirstFitAndReportsLargestOnRefusal) {
  SmallArena arena;
  const uint16_t free = arena.dos.LargestFreeBlock();
  EXPECT_EQ(free, 0x2000 - 0x1000 - 1 - 0x0100 - 1);
  DosResult<uint16_t> a = arena.dos.Allocate(0x10);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value, 0x1000 + 1 + 0x0100 + 1);
  EXPECT_EQ(arena.dos.BlockParagraphs(a.value), 0x10);
  DosResult<uint16_t> b = arena.dos.Allocate(0x20);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.value, a.value + 0x10 + 1);
  DosResult<uint16_t> tooBig = arena.dos.Allocate(0xF000);
  EXPECT_EQ(tooBig.error, dos_error::kNotEnoughMemory);
  EXPECT_EQ(tooBig.value, free - 0x10 - 1 - 0x20 - 1);
  // Freeing the first block leaves a hole that the next small request fills.
  ASSERT_TRUE(arena.dos.Free(a.value).ok());
  DosResult<uint16_t> c = arena.dos.Allocate(0x08);
  EXPECT_EQ(c.value, a.value);
  EXPECT_TRUE(arena.dos.ChainIntact());
}

TEST(DosMemoryTest, FreedNeighboursJoinIntoOneBlock) {
  SmallArena arena;
  const uint16_t before = arena.dos.LargestFreeBlock();
  std::vector<uint16_t> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(arena.dos.Allocate(0x40).value);
  for (uint16_t segment : {blocks[1], blocks[3], blocks[2], blocks[0], blocks[4]}) {
    ASSERT_TRUE(arena.dos.Free(segment).ok());
  }
  EXPECT_EQ(arena.dos.LargestFreeBlock(), before);
  EXPECT_TRUE(arena.dos.Allocate(before).ok());
}

TEST(DosMemoryTest, BadBlocksAreRefusedWithError9) {
  SmallArena arena;
  const uint16_t block = arena.dos.Allocate(0x10).value;
  struct Case {
    const char* what;
    uint16_t segment;
  };
  for (const Case& c : {Case{"inside a block", static_cast<uint16_t>(block + 1)},
                        Case{"a header", static_cast<uint16_t>(block - 1)},
                        Case{"above the arena", 0x3000}, Case{"below the arena", 0x0100}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(arena.dos.Free(c.segment).error, dos_error::kInvalidBlock);
    EXPECT_EQ(arena.dos.Resize(c.segment, 1).error, dos_error::kInvalidBlock);
  }
  EXPECT_TRUE(arena.dos.Free(block).ok());
}

TEST(DosMemoryTest, DamagedChainAnswersError7) {
  SmallArena arena;
  const uint16_t block = arena.dos.Allocate(0x10).value;
  arena.memory.Write8(uint32_t{block - 1u} << 4, 'X');
  EXPECT_FALSE(arena.dos.ChainIntact());
  EXPECT_EQ(arena.dos.Allocate(1).error, dos_error::kArenaDamaged);
  EXPECT_EQ(arena.dos.Free(block).error, dos_error::kArenaDamaged);
  EXPECT_EQ(arena.dos.Resize(block, 1).error, dos_error::kArenaDamaged);
  EXPECT_EQ(arena.dos.LargestFreeBlock(), 0);
}

TEST(DosMemoryTest, ResizeGrowsIntoFollowingFreeBlockAndReportsMaximum) {
  SmallArena arena;
  const uint16_t a = arena.dos.Allocate(0x10).value;
  const uint16_t b = arena.dos.Allocate(0x10).value;
  const uint16_t c = arena.dos.Allocate(0x10).value;
  ASSERT_TRUE(arena.dos.Free(b).ok());
  // a may grow over b's header and b.
  DosResult<uint16_t> tooMuch = arena.dos.Resize(a, 0x30);
  EXPECT_EQ(tooMuch.error, dos_error::kNotEnoughMemory);
  EXPECT_EQ(tooMuch.value, 0x21);
  EXPECT_EQ(arena.dos.BlockParagraphs(a), 0x10);
  ASSERT_TRUE(arena.dos.Resize(a, 0x21).ok());
  EXPECT_EQ(arena.dos.BlockParagraphs(a), 0x21);
  EXPECT_EQ(arena.dos.BlockParagraphs(c), 0x10);
  // Shrinking leaves a free block behind it again.
  ASSERT_TRUE(arena.dos.Resize(a, 0x05).ok());
  EXPECT_EQ(arena.dos.Allocate(0x1B).value, a + 0x05 + 1);
  EXPECT_TRUE(arena.dos.ChainIntact());
}

TEST(DosMemoryTest, InjectedRefusalsComeFirst) {
  SmallArena arena;
  arena.dos.RefuseAllocations(1);
  EXPECT_EQ(arena.dos.Allocate(1).error, dos_error::kNotEnoughMemory);
  EXPECT_TRUE(arena.dos.Allocate(1).ok());
}

// Random allocate, free and resize keep the chain whole and the free total consistent.
TEST(DosMemoryTest, RandomOperationsKeepTheChainIntact) {
  SmallArena arena;
  std::mt19937 random(7);
  std::vector<uint16_t> held;
  for (int step = 0; step < 3000; ++step) {
    const int action = static_cast<int>(random() % 3);
    if (action == 0 || held.empty()) {
      DosResult<uint16_t> r = arena.dos.Allocate(static_cast<uint16_t>(random() % 0x80));
      if (r.ok()) held.push_back(r.value);
    } else if (action == 1) {
      const size_t i = random() % held.size();
      ASSERT_TRUE(arena.dos.Free(held[i]).ok());
      held.erase(held.begin() + static_cast<long>(i));
    } else {
      arena.dos.Resize(held[random() % held.size()], static_cast<uint16_t>(random() % 0x100));
    }
    ASSERT_TRUE(arena.dos.ChainIntact()) << "step " << step;
    uint32_t used = 0x0100 + 1;  // the program's block and its header
    for (uint16_t segment : held) used += arena.dos.BlockParagraphs(segment) + 1u;
    // Every paragraph is either used, a header of a free block, or free.
    ASSERT_LE(used + arena.dos.FreeParagraphs(), 0x1000u) << "step " << step;
  }
}

}  // namespace
}  // namespace varlisk

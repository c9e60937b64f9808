// The store proper: handles, the record layout inside the blocks, replacements that keep, shrink,
// grow and move a record, the block table's limit, release.

#include "farstr/far_string_store.h"

#include <gtest/gtest.h>

#include "tests/support/farstr/farstr_fixture.h"

namespace varlisk {
namespace {

using testing::FarStrBed;
using testing::FarStrRecord;

// Drives the far string store directly, without the layer that adds blocks on demand, so each test
// decides when a block exists. The usual path is to add blocks, create texts through a store with
// handle 0, replace some by storing under an issued handle, then compare fetched texts, raw block
// bytes and free byte counts. Expected sizes follow from one rule: a record costs 3 bytes plus its
// text, and a block has 16,384 bytes. Tests fill blocks to a known remainder first, because
// whether a text stays, moves or is refused depends on those last bytes.
Text Filled(size_t length, char fill) {
  return Text(length, fill);
}

// Adds blocks and creates texts straight through the store proper. The heap hands DOS room for
// a few blocks first, as FARSTRQ would one block at a time.
struct StoreBed : FarStrBed {
  // The room must be given up before the first AddBlock, since the store's blocks here are DOS
  // allocations. Passing 0 to FarStrInit selects conventional memory.
  StoreBed() {
    machine.ResizeHeap(-4 * Farstrq::kBlockWithHeader);
    store.FarStrInit(0);
  }

  // A failed ASSERT leaves only this helper, so the calling test would carry on without its block.
  // Status starts at 99 so that a call that never writes it fails too.
  void AddBlock() {
    StatusCode status = 99;
    store.FarStrAddBlock(status);
    ASSERT_EQ(status, 0);
  }
  // Handle 0 asks the store for a new number, which comes back through the same variable. Both
  // outputs start at 9, a value the checks reject, so an output left unwritten is noticed.
  FarStringHandle Create(const Text& text) {
    FarStringHandle handle = 0;
    int16_t noRoom = 9;
    StatusCode status = 9;
    store.FarStrStore(handle, text, noRoom, status);
    EXPECT_EQ(noRoom, 0);
    EXPECT_EQ(status, 0);
    return handle;
  }
  // noRoom and status of a store.
  std::pair<int16_t, StatusCode> Store(FarStringHandle& handle, const Text& text) {
    int16_t noRoom = 9;
    StatusCode status = 9;
    store.FarStrStore(handle, text, noRoom, status);
    return {noRoom, status};
  }
  uint16_t FreeBytes(uint8_t k) const { return store.state().blocks[k].freeBytes; }
};

TEST(FarStringStoreTest, StateRecordStartsAsLaidOut) {
  FarStrBed bed;
  const FarStrState& state = bed.store.state();
  EXPECT_EQ(std::string(state.managerName.begin(), state.managerName.end()), "EMMXXXX0");
  // The address kept in the record is the result buffer's offset from the start of the record
  // itself.
  EXPECT_EQ(state.resultAddress, offsetof(FarStrState, resultBuffer));
  EXPECT_EQ(state.blockCount, 0);
  EXPECT_EQ(state.lastHandle, 0);
  EXPECT_EQ(state.usesExpanded, 0);
}

TEST(FarStringStoreTest, FetchIsNeverAnError) {
  StoreBed bed;
  EXPECT_EQ(bed.store.FarStrFetch(1), "") << "no block yet";
  bed.AddBlock();
  EXPECT_EQ(bed.store.FarStrFetch(1), "") << "empty block";
  const FarStringHandle a = bed.Create("alpha");
  // Handle 0, the number just past the last one issued, and the largest 16-bit value: none of them
  // names a text.
  for (FarStringHandle h : {FarStringHandle{0}, FarStringHandle(a + 1), FarStringHandle{0xFFFF}}) {
    // Fetching a real text before each miss puts length 5 in the state, so the 0 checked below can
    // only come from the miss.
    ASSERT_EQ(bed.store.FarStrFetch(a), "alpha");
    EXPECT_EQ(bed.store.FarStrFetch(h), "") << h;
    EXPECT_EQ(bed.store.state().resultLength, 0) << "a miss empties the result";
  }
  EXPECT_EQ(bed.store.FarStrFetch(a), "alpha");
  EXPECT_EQ(bed.store.state().resultLength, 5);
  EXPECT_EQ(std::string(bed.store.state().resultBuffer.begin(),
                        bed.store.state().resultBuffer.begin() + 5),
            "alpha");
}

TEST(FarStringStoreTest, RecordsArePackedFromOffsetZero) {
  StoreBed bed;
  bed.AddBlock();
  // The explicit length keeps the NUL and the b after it; the plain string constructor would stop
  // at "a".
  const Text withNul("a\0b", 3);
  EXPECT_EQ(bed.Create("one"), 1);
  EXPECT_EQ(bed.Create(""), 2);
  EXPECT_EQ(bed.Create(withNul), 3);
  const std::vector<uint8_t> bytes = bed.BlockBytes(0);
  // Each record is the handle, low byte first, one length byte, then the text. The three take 6, 3
  // and 6 bytes, so they start at offsets 0, 6 and 9 and end at 15.
  const std::vector<uint8_t> expected = {1, 0, 3, 'o', 'n', 'e', 2, 0, 0, 3, 0, 3, 'a', 0, 'b'};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15), expected);
  EXPECT_EQ(bed.FreeBytes(0), 16384 - 15);
  EXPECT_EQ(bed.store.FarStrFetch(3), withNul);
  EXPECT_EQ(bed.store.FarStrFind(0, 2), 6);
  EXPECT_EQ(bed.store.FarStrFind(0, 4), std::nullopt);
  // In DOS memory the block is a DOS block of 1,024 paragraphs, at offset 0 of its segment.
  const uint16_t segment = bed.store.state().blocks[0].location;
  EXPECT_EQ(bed.machine.dosMemory.BlockParagraphs(segment), 1024);
  // Shifting the segment by 4 gives the linear address; adding 3 skips the first record's handle
  // and length to reach its text.
  EXPECT_EQ(bed.machine.memory.Read8((uint32_t{segment} << 4) + 3), 'o');
}

TEST(FarStringStoreTest, BlockCapacityForLongAndEmptyTexts) {
  struct Case {
    const char* what;
    size_t length;
    int perBlock;
    uint16_t left;
  };
  // A 255-byte text takes 258 bytes: 63 of them use 16,254 and leave 130. An empty text takes 3:
  // 5,461 of them use 16,383 and leave 1. Neither remainder holds another record of the same size.
  for (const Case& c : {Case{"255-byte texts", 255, 63, 130}, Case{"empty texts", 0, 5461, 1}}) {
    StoreBed bed;
    bed.AddBlock();
    bed.AddBlock();
    for (int i = 0; i < c.perBlock; ++i) bed.Create(Filled(c.length, 'x'));
    EXPECT_EQ(bed.FreeBytes(0), c.left) << c.what;
    EXPECT_EQ(bed.FreeBytes(1), 16384) << c.what;
    const FarStringHandle next = bed.Create(Filled(c.length, 'y'));
    EXPECT_EQ(bed.FreeBytes(1), 16384 - c.length - 3) << c.what << ": the next goes to block 1";
    EXPECT_EQ(bed.Records(1).front().handle, next) << c.what;
    EXPECT_EQ(bed.CheckBlocks(), "") << c.what;
  }
}

TEST(FarStringStoreTest, StoreCutsTextsBeyond255Bytes) {
  StoreBed bed;
  bed.AddBlock();
  // The tail uses another letter, so keeping the wrong 255 bytes would show in the fetched text.
  const Text long300 = Filled(255, 'k') + Filled(45, 'z');
  const FarStringHandle h = bed.Create(long300);
  EXPECT_EQ(bed.store.FarStrFetch(h), Filled(255, 'k'));
  EXPECT_EQ(bed.FreeBytes(0), 16384 - 258);
  EXPECT_EQ(bed.CheckBlocks(), "");
}

TEST(FarStringStoreTest, NoBlockMeansNoRoomWhateverTheHandle) {
  StoreBed bed;
  // Handle 5 was never issued, yet the answer is "no room" and not the unknown-handle status -1,
  // which appears only once a block exists.
  for (FarStringHandle given : {FarStringHandle{0}, FarStringHandle{5}}) {
    FarStringHandle handle = given;
    EXPECT_EQ(bed.Store(handle, "x"), std::make_pair(int16_t{1}, StatusCode{0}));
    EXPECT_EQ(handle, given);
  }
  EXPECT_EQ(bed.store.state().lastHandle, 0);
}

TEST(FarStringStoreTest, FailedCreationDoesNotUseUpItsNumber) {
  StoreBed bed;
  bed.AddBlock();
  for (int i = 0; i < 63; ++i) bed.Create(Filled(255, 'a'));
  FarStringHandle handle = 0;
  // The 63 texts leave 130 bytes and this one needs 203. The handle stays 0 and the counter stays
  // at 63.
  EXPECT_EQ(bed.Store(handle, Filled(200, 'b')), std::make_pair(int16_t{1}, StatusCode{0}));
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(bed.store.state().lastHandle, 63);
  // Still room for a small one, which gets the number the failed one did not take.
  EXPECT_EQ(bed.Create("small"), 64);
  bed.AddBlock();
  // Block 0 has 122 bytes left after "small", so this text needs the new block, but numbering
  // continues across blocks.
  EXPECT_EQ(bed.Create(Filled(200, 'b')), 65);
}

TEST(FarStringStoreTest, ReplacingUnknownHandleChangesNothing) {
  StoreBed bed;
  bed.AddBlock();
  bed.Create("one");
  const std::vector<uint8_t> before = bed.BlockBytes(0);
  FarStringHandle handle = 2;
  // With a block present, an unknown handle gives status -1 and leaves noRoom at 0, so a caller
  // can tell it from a full store.
  EXPECT_EQ(bed.Store(handle, "two"), std::make_pair(int16_t{0}, StatusCode{-1}));
  EXPECT_EQ(handle, 2);
  EXPECT_EQ(bed.BlockBytes(0), before);
  EXPECT_EQ(bed.FreeBytes(0), 16384 - 6);
}

// Three records in one block, the middle one replaced.
TEST(FarStringStoreTest, ReplacementInPlaceKeepsShrinksOrGrows) {
  struct Case {
    const char* what;
    size_t newLength;
  };
  for (const Case& c : {Case{"same length", 10}, Case{"shorter", 4}, Case{"empty", 0},
                        Case{"longer", 40}, Case{"longest", 255}}) {
    StoreBed bed;
    bed.AddBlock();
    const FarStringHandle first = bed.Create(Filled(20, 'A'));
    const FarStringHandle middle = bed.Create(Filled(10, 'B'));
    const FarStringHandle last = bed.Create(Filled(30, 'C'));
    const std::vector<uint8_t> before = bed.BlockBytes(0);
    const Text replacement = Filled(c.newLength, 'N');
    FarStringHandle handle = middle;
    EXPECT_EQ(bed.Store(handle, replacement), std::make_pair(int16_t{0}, StatusCode{0}));
    EXPECT_EQ(handle, middle);

    const std::vector<FarStrRecord> records = bed.Records(0);
    ASSERT_EQ(records.size(), 3u) << c.what;
    const std::vector<uint8_t> after = bed.BlockBytes(0);
    // The first record takes 3 + 20 bytes, so offsets 0 to 22 lie before the replaced one and must
    // not change.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 23, after.begin()))
        << c.what << ": the first record stays";
    EXPECT_EQ(records[1].offset, 23) << c.what;
    // The third record shifts by the change in length. With 40 new bytes it moves from offset 36
    // to 66; with 4 it moves down to 30.
    EXPECT_EQ(records[2].offset, 23 + 3 + c.newLength) << c.what << ": the third follows directly";
    EXPECT_EQ(bed.FreeBytes(0), 16384 - (23 + 3 + c.newLength + 33)) << c.what;
    EXPECT_EQ(bed.store.FarStrFetch(first), Filled(20, 'A')) << c.what;
    EXPECT_EQ(bed.store.FarStrFetch(middle), replacement) << c.what;
    EXPECT_EQ(bed.store.FarStrFetch(last), Filled(30, 'C')) << c.what;
    EXPECT_EQ(bed.CheckBlocks(), "") << c.what;
  }
}

TEST(FarStringStoreTest, GrowthInPlaceUsesTheLastFreeByte) {
  StoreBed bed;
  bed.AddBlock();
  for (int i = 0; i < 63; ++i) bed.Create(Filled(255, 'a'));
  // 130 bytes are free here and this record takes 127, so the empty text's 3-byte header fills the
  // block exactly.
  const FarStringHandle small = bed.Create(Filled(124, 's'));  // leaves 3 bytes free
  const FarStringHandle empty = bed.Create("");
  ASSERT_EQ(bed.FreeBytes(0), 0);
  FarStringHandle handle = 1;
  bed.Store(handle, Filled(250, 'z'));
  EXPECT_EQ(bed.FreeBytes(0), 5);
  handle = empty;
  // Only the extra text bytes count, since the record already has its header: growing from 0 to 5
  // needs exactly the 5 bytes that handle 1 gave up.
  EXPECT_EQ(bed.Store(handle, "12345"), std::make_pair(int16_t{0}, StatusCode{0}));
  EXPECT_EQ(bed.FreeBytes(0), 0);
  // One byte more than the block has: it would have to move, and there is nowhere to go.
  handle = small;
  EXPECT_EQ(bed.Store(handle, Filled(125, 't')), std::make_pair(int16_t{1}, StatusCode{0}));
  EXPECT_EQ(bed.store.FarStrFetch(empty), "12345");
  EXPECT_EQ(bed.store.FarStrFetch(small), Filled(124, 's'));
  EXPECT_EQ(bed.store.FarStrFetch(1), Filled(250, 'z'));
  EXPECT_EQ(bed.store.FarStrFetch(2), Filled(255, 'a'));
  EXPECT_EQ(bed.CheckBlocks(), "");
}

TEST(FarStringStoreTest, TextThatOutgrowsItsBlockMovesToFirstBlockWithRoom) {
  StoreBed bed;
  bed.AddBlock();
  bed.AddBlock();
  // Block 0 keeps 200 bytes free: too few for a 255-byte text.
  for (int i = 0; i < 62; ++i) bed.Create(Filled(255, 'a'));
  bed.Create(Filled(185, 'p'));
  ASSERT_EQ(bed.FreeBytes(0), 200);
  const FarStringHandle mover = bed.Create(Filled(255, 'q'));
  for (int i = 0; i < 62; ++i) bed.Create(Filled(255, 'b'));
  ASSERT_EQ(bed.Records(1).front().handle, mover);
  // Shrink the mover, fill its block again, then grow it beyond the block's room.
  FarStringHandle handle = mover;
  bed.Store(handle, "m");
  bed.Create(Filled(255, 'c'));
  // The full block had 130 bytes free; shrinking the mover from 255 to 1 added 254, and the new
  // text took 258.
  ASSERT_EQ(bed.FreeBytes(1), 126);
  handle = mover;
  // Growing from 1 to 150 bytes needs 149 more and block 1 has 126. The whole record needs 153,
  // which block 0's 200 can hold.
  EXPECT_EQ(bed.Store(handle, Filled(150, 'M')), std::make_pair(int16_t{0}, StatusCode{0}));
  EXPECT_EQ(handle, mover);
  EXPECT_EQ(bed.FreeBytes(1), 126 + 4) << "the old record's 1 + 3 bytes come free";
  EXPECT_EQ(bed.FreeBytes(0), 200 - 153) << "moved to the earlier block";
  EXPECT_EQ(bed.Records(0).back().handle, mover);
  EXPECT_EQ(bed.Records(1).front().handle, mover + 1) << "the rest of block 1 moved down";
  EXPECT_EQ(bed.Records(1).front().offset, 0);
  EXPECT_EQ(bed.store.FarStrFetch(mover), Filled(150, 'M'));
  EXPECT_EQ(bed.store.FarStrFetch(mover + 1), Filled(255, 'b'));
  EXPECT_EQ(bed.store.FarStrFetch(bed.store.state().lastHandle), Filled(255, 'c'));
  EXPECT_EQ(bed.CheckBlocks(), "");
}

TEST(FarStringStoreTest, MoveWithoutRoomAnywhereKeepsTheOldText) {
  StoreBed bed;
  bed.AddBlock();
  for (int i = 0; i < 63; ++i) bed.Create(Filled(255, 'a'));
  bed.Create(Filled(100, 'c'));
  const std::vector<uint8_t> before = bed.BlockBytes(0);
  FarStringHandle handle = 64;
  // Block 0 has 27 bytes free and the replacement needs 100 more. The old record must not be
  // removed before a new place is certain, hence the byte-for-byte comparison.
  EXPECT_EQ(bed.Store(handle, Filled(200, 'd')), std::make_pair(int16_t{1}, StatusCode{0}));
  EXPECT_EQ(bed.BlockBytes(0), before);
  EXPECT_EQ(bed.store.FarStrFetch(64), Filled(100, 'c'));
  // With a second block the same replacement moves there.
  bed.AddBlock();
  EXPECT_EQ(bed.Store(handle, Filled(200, 'd')), std::make_pair(int16_t{0}, StatusCode{0}));
  EXPECT_EQ(bed.Records(1).front().handle, 64);
  EXPECT_EQ(bed.FreeBytes(0), 27 + 103) << "block 0 gets the old record's bytes back";
  EXPECT_EQ(bed.store.FarStrFetch(64), Filled(200, 'd'));
  EXPECT_EQ(bed.CheckBlocks(), "");
}

TEST(FarStringStoreTest, BlockTableHoldsAt128Blocks) {
  FarStrBed bed;
  // Expanded memory is used because conventional memory runs out long before the table is full.
  bed.InitExpanded();
  for (int i = 0; i < 128; ++i) {
    StatusCode status = 9;
    bed.store.FarStrAddBlock(status);
    ASSERT_EQ(status, 0) << i;
  }
  // 0x43 is the EMS function that allocates pages. An unchanged count shows that the full table is
  // noticed before the manager is called.
  const uint64_t allocations = bed.ems.CallCount(0x43);
  StatusCode status = 0;
  bed.store.FarStrAddBlock(status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(bed.store.state().blockCount, 128);
  EXPECT_EQ(bed.ems.CallCount(0x43), allocations) << "the manager is not asked";
}

TEST(FarStringStoreTest, DosRefusalLeavesTheTableAsItWas) {
  StoreBed bed;
  bed.AddBlock();
  // One refusal only: the second AddBlock below must succeed, which shows that the failed attempt
  // left no entry behind.
  bed.machine.dosMemory.RefuseAllocations(1);
  StatusCode status = 0;
  bed.store.FarStrAddBlock(status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(bed.store.state().blockCount, 1);
  bed.AddBlock();
  EXPECT_EQ(bed.store.state().blockCount, 2);
}

TEST(FarStringStoreTest, ReleaseGivesEveryBlockBackAndInitStartsAfresh) {
  StoreBed bed;
  const uint16_t largest = bed.machine.dosMemory.LargestFreeBlock();
  bed.AddBlock();
  bed.AddBlock();
  bed.Create("kept");
  bed.store.FarStrReleaseAll();
  EXPECT_EQ(bed.machine.dosMemory.LargestFreeBlock(), largest);
  EXPECT_EQ(bed.store.state().blockCount, 2) << "the table stays as it is";
  EXPECT_EQ(bed.store.state().lastHandle, 1);
  // Init is what resets the block count and the handle counter, so the next creation gets number 1
  // again.
  bed.store.FarStrInit(0);
  EXPECT_EQ(bed.store.state().blockCount, 0);
  EXPECT_EQ(bed.store.state().lastHandle, 0);
  bed.AddBlock();
  EXPECT_EQ(bed.Create("again"), 1);
}

TEST(FarStringStoreTest, ReinitDoesNotGiveBlocksBack) {
  StoreBed bed;
  bed.AddBlock();
  const uint16_t location = bed.store.state().blocks[0].location;
  const uint32_t freeBefore = bed.machine.dosMemory.FreeParagraphs();
  bed.store.FarStrInit(0);
  // Init only forgets the blocks. To get their memory back, FarStrReleaseAll has to run first,
  // while the table still counts them.
  EXPECT_EQ(bed.machine.dosMemory.FreeParagraphs(), freeBefore);
  // The block count is 0 again, so the fetch finds nothing although the old entry still holds its
  // location.
  EXPECT_EQ(bed.store.FarStrFetch(1), "");
  EXPECT_EQ(bed.store.state().blocks[0].location, location) << "the table is not cleared";
  EXPECT_EQ(bed.store.state().blocks[0].freeBytes, 16384);
}

}  // namespace
}  // namespace varlisk

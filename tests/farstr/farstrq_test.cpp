// FARSTRQ: blocks added on demand through the heap, the cut at 255 bytes, and the ways
// FarStrPut ends the program with fatal error 7.

#include "farstr/farstrq.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/program_exit.h"
#include "platform/dos/program_heap.h"
#include "tests/support/farstr/farstr_fixture.h"

namespace varlisk {
namespace {

using testing::FarStrBed;
using testing::RaisedRuntimeError;

Text Filled(size_t length, char fill) {
  return Text(length, fill);
}

struct PutBed : FarStrBed {
  explicit PutBed(bool expanded = false, const EmsSettings& settings = {}) : FarStrBed(settings) {
    store.FarStrInit(expanded ? 1 : 0);
  }
  FarStringHandle Put(const Text& text) {
    FarStringHandle handle = 0;
    farstrq.FarStrPut(handle, text);
    return handle;
  }
  // The fatal error that a put raises, failing the test when it raises none.
  RaisedRuntimeError PutFails(FarStringHandle& handle, const Text& text) {
    try {
      farstrq.FarStrPut(handle, text);
    } catch (const RaisedRuntimeError& error) {
      return error;
    }
    ADD_FAILURE() << "the put did not end the program";
    return {};
  }
};

TEST(FarstrqTest, BlocksComeFromTheHeapOnlyWhenNeeded) {
  PutBed bed;
  const uint32_t heap = bed.HeapBytes();
  EXPECT_EQ(bed.Put("first"), 1);
  EXPECT_EQ(bed.store.state().blockCount, 1);
  EXPECT_EQ(bed.HeapBytes(), heap - 16400) << "one block and its DOS header";
  EXPECT_EQ(bed.Put("second"), 2);
  EXPECT_EQ(bed.Put("third"), 3);
  EXPECT_EQ(bed.store.state().blockCount, 1);
  EXPECT_EQ(bed.HeapBytes(), heap - 16400);
  EXPECT_TRUE(bed.machine.dosMemory.ChainIntact());
  EXPECT_EQ(bed.store.FarStrFetch(2), "second");
}

TEST(FarstrqTest, PutKeepsTheFirst255Bytes) {
  PutBed bed;
  struct Case {
    size_t length;
    size_t kept;
  };
  for (const Case& c :
       {Case{254, 254}, Case{255, 255}, Case{256, 255}, Case{300, 255}, Case{70000, 255}}) {
    Text text;
    for (size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>(i * 7));
    const FarStringHandle handle = bed.Put(text);
    EXPECT_EQ(bed.store.FarStrFetch(handle), text.substr(0, c.kept)) << c.length;
  }
}

TEST(FarstrqTest, SixtyFourthLongTextGoesToASecondBlockWithTheNextNumber) {
  PutBed bed;
  for (int i = 1; i <= 63; ++i) ASSERT_EQ(bed.Put(Filled(255, 'a')), i);
  EXPECT_EQ(bed.store.state().blockCount, 1);
  EXPECT_EQ(bed.store.state().blocks[0].freeBytes, 130);
  // Its first store finds no room; the number it would have had is issued after the new block.
  EXPECT_EQ(bed.Put(Filled(255, 'b')), 64);
  EXPECT_EQ(bed.store.state().blockCount, 2);
  EXPECT_EQ(bed.Records(1).front().handle, 64);
  EXPECT_EQ(bed.Put("c"), 65) << "small texts still fill block 0 first";
  EXPECT_EQ(bed.Records(0).back().handle, 65);
}

TEST(FarstrqTest, ReplacementWithoutRoomMovesIntoANewBlock) {
  PutBed bed;
  for (int i = 0; i < 63; ++i) bed.Put(Filled(255, 'a'));
  bed.Put(Filled(100, 'c'));
  FarStringHandle handle = 64;
  bed.farstrq.FarStrPut(handle, Filled(200, 'd'));
  EXPECT_EQ(handle, 64);
  EXPECT_EQ(bed.store.state().blockCount, 2);
  EXPECT_EQ(bed.Records(1).front().handle, 64);
  EXPECT_EQ(bed.store.FarStrFetch(64), Filled(200, 'd'));
  EXPECT_EQ(bed.CheckBlocks(), "");
}

TEST(FarstrqTest, UnknownHandleIsIgnoredSilently) {
  PutBed bed;
  FarStringHandle handle = 9;
  // No block yet: the store reports no room, so a block is added, and then the handle is
  // still unknown.
  bed.farstrq.FarStrPut(handle, "lost");
  EXPECT_EQ(handle, 9);
  EXPECT_EQ(bed.store.state().blockCount, 1);
  EXPECT_EQ(bed.store.state().blocks[0].freeBytes, 16384);
  EXPECT_EQ(bed.store.state().lastHandle, 0);
  // With a block, nothing at all happens.
  const uint32_t heap = bed.HeapBytes();
  bed.farstrq.FarStrPut(handle, "lost");
  EXPECT_EQ(bed.store.state().blockCount, 1);
  EXPECT_EQ(bed.HeapBytes(), heap);
  EXPECT_EQ(bed.errors.raised(), 0);
}

// The default machine: 640 KiB, DOS and the command interpreter below 0x0E80, a 64 KiB program.
// The heap holds 33,151 paragraphs, and each block takes 1,025 of them, so conventional memory
// gives the store 32 blocks, far short of the table's 128.
TEST(FarstrqTest, ConventionalMemoryRunsOutAfter32Blocks) {
  PutBed bed;
  EXPECT_EQ(bed.HeapBytes(), 33151u * 16);
  const int texts = testing::kDefaultConventionalBlocks * 63;
  for (int i = 1; i <= texts; ++i) ASSERT_EQ(bed.Put(Filled(255, static_cast<char>(i))), i);
  EXPECT_EQ(bed.store.state().blockCount, 32);
  EXPECT_EQ(bed.HeapBytes(), (33151u - 32 * 1025) * 16) << "351 paragraphs left";

  FarStringHandle handle = 0;
  const RaisedRuntimeError error = bed.PutFails(handle, Filled(255, 'x'));
  EXPECT_EQ(error.errorNumber, 7);
  EXPECT_EQ(error.message, "Out of memory");
  EXPECT_EQ(error.module, "FARSTRQ");
  EXPECT_EQ(error.where.segment, bed.machine.dosMemory.programPsp() + 0x10);
  EXPECT_EQ(handle, 0);
  // The heap took its memory back before the program ended; every text is still there.
  EXPECT_EQ(bed.HeapBytes(), 351u * 16);
  EXPECT_EQ(bed.store.state().blockCount, 32);
  EXPECT_EQ(bed.store.state().lastHandle, texts);
  EXPECT_EQ(bed.store.FarStrFetch(1), Filled(255, char{1}));
  EXPECT_EQ(bed.store.FarStrFetch(texts), Filled(255, static_cast<char>(texts)));
  EXPECT_TRUE(bed.machine.dosMemory.ChainIntact());
  EXPECT_EQ(bed.CheckBlocks(), "");
}

TEST(FarstrqTest, PlainHandlerWritesTheReportAndEndsWithCode0) {
  PutBed bed;
  bed.machine.SetRuntimeErrors(nullptr);
  bed.machine.dosMemory.RefuseAllocations(1);
  FarStringHandle handle = 0;
  ::testing::internal::CaptureStdout();
  int exitCode = -1;
  try {
    bed.farstrq.FarStrPut(handle, "x");
  } catch (const ProgramExit& exit) {
    exitCode = exit.exitCode;
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(exitCode, 0);
  char expected[80];
  std::snprintf(expected, sizeof expected,
                "\nOut of memory in module FARSTRQ  at address %04X:%04X\n",
                bed.machine.dosMemory.programPsp() + 0x10, Farstrq::kAddBlockRefusedOffset);
  EXPECT_EQ(out, expected);
}

TEST(FarstrqTest, TheBlockAfterThe128thEndsTheProgram) {
  PutBed bed(true);
  ASSERT_EQ(bed.store.state().usesExpanded, 1);
  for (int i = 0; i < 128 * 63; ++i) bed.Put(Filled(255, 'e'));
  ASSERT_EQ(bed.store.state().blockCount, 128);
  const uint64_t allocations = bed.ems.CallCount(0x43);
  FarStringHandle handle = 0;
  EXPECT_EQ(bed.PutFails(handle, Filled(255, 'f')).message, "Out of memory");
  EXPECT_EQ(bed.ems.CallCount(0x43), allocations) << "the manager is not asked";
  EXPECT_EQ(bed.store.FarStrFetch(128 * 63), Filled(255, 'e'));
}

// A creation after handle 65,535 would wrap the counter to 0 and then issue 1, 2, ... again,
// handing out numbers that already name texts. It ends the program instead, as a store that
// cannot take another text.
TEST(FarstrqTest, CreationBeyondHandle65535EndsTheProgram) {
  PutBed bed;
  for (uint32_t i = 1; i <= 65535; ++i) ASSERT_EQ(bed.Put(""), i);
  EXPECT_EQ(bed.store.state().blockCount, 13) << "5,461 empty texts to a block";

  FarStringHandle handle = 0;
  int16_t noRoom = 9;
  StatusCode status = 9;
  bed.store.FarStrStore(handle, "more", noRoom, status);
  EXPECT_EQ(status, farstr::kStatusHandlesUsedUp);
  EXPECT_EQ(noRoom, 0);
  EXPECT_EQ(handle, 0);

  const uint32_t heap = bed.HeapBytes();
  const RaisedRuntimeError error = bed.PutFails(handle, "more");
  EXPECT_EQ(error.message, "Out of memory");
  EXPECT_EQ(error.where.offset, Farstrq::kHandlesUsedUpOffset);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(bed.HeapBytes(), heap);
  EXPECT_EQ(bed.store.state().lastHandle, 65535);
  // Replacing stays possible, and handle 1 is still the first text.
  handle = 1;
  bed.farstrq.FarStrPut(handle, "one");
  handle = 65535;
  bed.farstrq.FarStrPut(handle, "last");
  EXPECT_EQ(bed.store.FarStrFetch(1), "one");
  EXPECT_EQ(bed.store.FarStrFetch(65535), "last");
  EXPECT_EQ(bed.CheckBlocks(), "");
}

TEST(FarstrqTest, ShutdownGivesEverythingBackToTheHeap) {
  for (bool expanded : {false, true}) {
    PutBed bed(expanded);
    const uint32_t heap = bed.HeapBytes();
    for (int i = 0; i < 200; ++i) bed.Put(Filled(255, 's'));
    EXPECT_EQ(bed.store.state().blockCount, 4);
    bed.farstrq.FarStrShutdown();
    EXPECT_EQ(bed.HeapBytes(), heap) << expanded;
    EXPECT_EQ(bed.ems.pages().freePages(), 256) << expanded;
    EXPECT_TRUE(bed.machine.dosMemory.ChainIntact());
  }
}

// The heap hands one block's room to DOS around every growth on expanded memory too, although
// the manager, not DOS, gives the page: seen at the moment the manager is asked for pages.
TEST(FarstrqTest, ExpandedGrowthStillStepsTheHeap) {
  PutBed bed(true);
  ASSERT_EQ(bed.store.state().usesExpanded, 1);
  std::vector<uint32_t> heapWhenAsked;
  // A stand-in entry in the manager's own segment, so that detection still finds its name.
  const FarPtr spy{0x0080, bed.machine.DosGetVector(0x67).segment};
  bed.machine.handlers.RegisterAt(spy, [&bed, &heapWhenAsked](Registers& registers) {
    if (registers.ah() == 0x43) heapWhenAsked.push_back(bed.HeapBytes());
    bed.ems.Serve(registers);
  });
  bed.machine.DosSetVector(0x67, spy);

  const uint32_t heap = bed.HeapBytes();
  for (int i = 0; i < 64; ++i) bed.Put(Filled(255, 'h'));
  ASSERT_EQ(bed.store.state().blockCount, 2);
  EXPECT_EQ(heapWhenAsked, (std::vector<uint32_t>{heap - 16400, heap - 16400}));
  EXPECT_EQ(bed.HeapBytes(), heap) << "taken back after each growth";
  EXPECT_TRUE(bed.machine.dosMemory.ChainIntact());
  // A put that finds room asks for nothing and leaves the heap alone.
  bed.Put("small");
  EXPECT_EQ(heapWhenAsked.size(), 2u);
}

// After a release the blocks may belong to another owner: a DOS block handed out again, an EMS
// handle issued again. Until the next FarStrInit nothing may free, read or write them.
TEST(FarstrqTest, AfterAReleaseOnlyInitTouchesTheOldBlocks) {
  for (bool expanded : {false, true}) {
    const char* backing = expanded ? "expanded" : "conventional";
    PutBed bed(expanded);
    for (int i = 0; i < 100; ++i) bed.Put(Filled(255, 'r'));
    const FarStrState& state = bed.store.state();
    ASSERT_EQ(state.blockCount, 2);
    const uint16_t location = state.blocks[0].location;
    const uint16_t emsHandle = state.emsHandle;
    bed.farstrq.FarStrShutdown();

    // The new owner takes the memory and keeps a record of its own where block 0 was.
    const std::vector<uint8_t> foreignRecord = {0x01, 0x00, 7, 'f', 'o', 'r', 'e', 'i', 'g', 'n'};
    uint32_t foreign = 0;
    uint16_t foreignHandle = 0;
    if (expanded) {
      // Handle 1 went at the growth; someone else holds it now, and the new owner gets 2.
      uint16_t other = 0;
      ASSERT_EQ(bed.ems.AllocatePages(1, other), 0);
      ASSERT_EQ(bed.ems.AllocatePages(2, foreignHandle), 0);
      ASSERT_EQ(foreignHandle, emsHandle) << "the manager issues the number again";
      ASSERT_EQ(bed.ems.MapHandlePage(0, 0, foreignHandle), 0);
      foreign = uint32_t{state.pageFrame} << 4;
    } else {
      // Block 0 lay at the top of memory; the heap grew back over it at the shutdown.
      bed.machine.ResizeHeap(-Farstrq::kBlockWithHeader);
      const DosResult<uint16_t> block = bed.machine.dosMemory.Allocate(1024);
      ASSERT_TRUE(block.ok());
      ASSERT_EQ(block.value, location) << "DOS hands the same block out again";
      foreign = uint32_t{block.value} << 4;
    }
    bed.machine.memory.WriteBytes(foreign, foreignRecord);
    const std::vector<uint8_t> foreignBytes = bed.machine.memory.Bytes(foreign, 16384);
    const uint32_t dosFree = bed.machine.dosMemory.FreeParagraphs();
    const uint16_t emsFree = bed.ems.pages().freePages();

    const auto ownerUntouched = [&](const char* after) {
      if (expanded) {
        EXPECT_TRUE(bed.ems.pages().InUse(foreignHandle)) << backing << ", " << after;
        bed.ems.MapHandlePage(0, 0, foreignHandle);
      } else {
        EXPECT_EQ(bed.machine.dosMemory.BlockParagraphs(location), 1024)
            << backing << ", " << after;
      }
      EXPECT_EQ(bed.machine.memory.Bytes(foreign, 16384), foreignBytes) << backing << ", " << after;
      EXPECT_EQ(bed.machine.dosMemory.FreeParagraphs(), dosFree) << backing << ", " << after;
      EXPECT_EQ(bed.ems.pages().freePages(), emsFree) << backing << ", " << after;
      EXPECT_TRUE(bed.machine.dosMemory.ChainIntact()) << backing << ", " << after;
    };

    bed.store.FarStrReleaseAll();
    ownerUntouched("a second release");
    bed.farstrq.FarStrShutdown();
    ownerUntouched("a second shutdown");

    EXPECT_EQ(bed.store.FarStrFetch(1), "") << backing;
    ownerUntouched("a fetch");

    FarStringHandle handle = 1;
    int16_t noRoom = 0;
    StatusCode status = 9;
    bed.store.FarStrStore(handle, "mine", noRoom, status);
    EXPECT_EQ(noRoom, 1) << backing;
    EXPECT_EQ(status, 0) << backing;
    ownerUntouched("a store");

    // With no room and no block to be had, a put ends the program rather than lose the text.
    handle = 0;
    EXPECT_EQ(bed.PutFails(handle, "mine").message, "Out of memory") << backing;
    EXPECT_EQ(handle, 0) << backing;
    ownerUntouched("a put");

    // A fresh initialisation makes the store usable again, with blocks of its own.
    bed.store.FarStrInit(expanded ? 1 : 0);
    bed.machine.ResizeHeap(ProgramHeap::kAll);
    EXPECT_EQ(bed.Put("again"), 1) << backing;
    EXPECT_EQ(bed.store.FarStrFetch(1), "again") << backing;
    if (expanded) {
      EXPECT_NE(bed.store.state().emsHandle, foreignHandle);
    } else {
      EXPECT_NE(bed.store.state().blocks[0].location, location);
    }
    if (expanded) bed.ems.MapHandlePage(0, 0, foreignHandle);
    EXPECT_EQ(bed.machine.memory.Bytes(foreign, 10), foreignRecord) << backing;
  }
}

}  // namespace
}  // namespace varlisk

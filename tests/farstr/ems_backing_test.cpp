// The store's blocks in expanded memory: detection, growth that copies every page to a new
// handle, refusal, release, and mapping before every access.

#include "farstr/ems_backing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/support/farstr/farstr_fixture.h"

namespace varlisk {
namespace {

using testing::FarStrBed;
using testing::RaisedRuntimeError;

Text Filled(size_t length, char fill) {
  return Text(length, fill);
}

FarStringHandle Put(FarStrBed& bed, const Text& text) {
  FarStringHandle handle = 0;
  bed.farstrq.FarStrPut(handle, text);
  return handle;
}

TEST(EmsBackingTest, DetectionTakesAWorkingManagerNamedEmmxxxx0) {
  FarStrBed bed;
  bed.store.FarStrInit(1);
  EXPECT_EQ(bed.store.state().usesExpanded, 1);
  EXPECT_EQ(bed.store.state().pageFrame, 0xE000);
  EXPECT_EQ(bed.ems.pages().handlesInUse(), 0) << "detection allocates nothing";
  // Only the low 8 bits ask.
  bed.store.FarStrInit(0x0301);
  EXPECT_EQ(bed.store.state().usesExpanded, 1);
}

TEST(EmsBackingTest, WantExpanded256RunsNoDetection) {
  FarStrBed bed;
  bed.store.FarStrInit(256);
  EXPECT_EQ(bed.store.state().usesExpanded, 0);
  EXPECT_EQ(bed.ems.CallCount(), 0u);
  EXPECT_EQ(bed.store.state().pageFrame, 0);
}

TEST(EmsBackingTest, AnyDifferenceInTheNameMeansConventionalMemory) {
  for (int i = 0; i < 8; ++i) {
    FarStrBed bed;
    const uint32_t name = (uint32_t{bed.machine.DosGetVector(0x67).segment} << 4) + 10;
    const uint8_t original = bed.machine.memory.Read8(name + i);
    // Lower case is a different name too.
    bed.machine.memory.Write8(name + i, static_cast<uint8_t>(original ^ 0x20));
    bed.store.FarStrInit(1);
    EXPECT_EQ(bed.store.state().usesExpanded, 0) << "byte " << i;
    EXPECT_EQ(bed.ems.CallCount(), 0u) << "byte " << i << ": the manager is not called";
    // The store works on DOS memory then.
    EXPECT_EQ(Put(bed, "dos"), 1);
    EXPECT_EQ(bed.machine.dosMemory.BlockParagraphs(bed.store.state().blocks[0].location), 1024);
  }
}

// A manager without a page frame counts as none: segment 0 would put block 0 over the
// interrupt vector table.
TEST(EmsBackingTest, NonzeroStatusNoFrameOrNoManagerMeansConventionalMemory) {
  struct Case {
    const char* what;
    EmsSettings settings;
    uint64_t frameAsked;
  };
  for (const Case& c :
       {Case{"internal error", EmsSettings{.status = ems_status::kInternalError}, 0},
        Case{"hardware fault", EmsSettings{.status = ems_status::kHardwareMalfunction}, 0},
        Case{"status 1", EmsSettings{.status = 1}, 0},
        Case{"no manager", EmsSettings{.present = false}, 0},
        Case{"page frame refused",
             EmsSettings{.faults = EmsFaults{.pageFrameStatus = ems_status::kInternalError}}, 1},
        Case{"page frame status 1", EmsSettings{.faults = EmsFaults{.pageFrameStatus = 1}}, 1}}) {
    FarStrBed bed(c.settings);
    const std::vector<uint8_t> vectors = bed.machine.memory.Bytes(0, 1024);
    bed.store.FarStrInit(1);
    EXPECT_EQ(bed.store.state().usesExpanded, 0) << c.what;
    EXPECT_EQ(bed.store.state().pageFrame, 0) << c.what;
    EXPECT_EQ(bed.ems.CallCount(0x41), c.frameAsked) << c.what;
    // The store works on DOS memory, and the vector table is left alone.
    EXPECT_EQ(Put(bed, "dos"), 1) << c.what;
    EXPECT_EQ(bed.store.FarStrFetch(1), "dos") << c.what;
    EXPECT_EQ(bed.ems.pages().handlesInUse(), 0) << c.what;
    EXPECT_EQ(bed.machine.dosMemory.BlockParagraphs(bed.store.state().blocks[0].location), 1024)
        << c.what;
    EXPECT_EQ(bed.machine.memory.Bytes(0, 1024), vectors) << c.what;
  }
}

TEST(EmsBackingTest, FirstBlockTakesOnePageAndCopiesNothing) {
  FarStrBed bed;
  bed.InitExpanded();
  const uint32_t heap = bed.HeapBytes();
  EXPECT_EQ(Put(bed, "page zero"), 1);
  const FarStrState& state = bed.store.state();
  EXPECT_EQ(state.blockCount, 1);
  EXPECT_EQ(state.blocks[0].location, 0);
  EXPECT_NE(state.emsHandle, 0);
  EXPECT_EQ(bed.ems.pages().PagesOf(state.emsHandle), 1);
  EXPECT_EQ(bed.ems.MapCount(1), 0u);
  EXPECT_EQ(bed.HeapBytes(), heap) << "the heap gets its 16,400 bytes back";
  // The record lies at offset 0 of logical page 0.
  const uint8_t* page = bed.ems.PageBytes(state.emsHandle, 0);
  EXPECT_EQ(std::string(page, page + 12), std::string("\x01\x00\x09page zero", 12));
}

TEST(EmsBackingTest, EachGrowthCopiesEveryPageToANewHandle) {
  FarStrBed bed;
  bed.InitExpanded();
  const FarStrState& state = bed.store.state();
  std::vector<Text> texts;
  for (int i = 0; i < 63; ++i) texts.push_back(Filled(255, static_cast<char>('A' + i % 26)));
  for (const Text& text : texts) Put(bed, text);
  const uint16_t firstHandle = state.emsHandle;
  const std::vector<uint8_t> page0 = bed.BlockBytes(0);

  texts.push_back(Filled(255, '#'));
  Put(bed, texts.back());
  EXPECT_EQ(state.blockCount, 2);
  EXPECT_NE(state.emsHandle, firstHandle);
  EXPECT_EQ(state.previousEmsHandle, firstHandle);
  EXPECT_FALSE(bed.ems.pages().InUse(firstHandle)) << "the first handle is given back";
  EXPECT_EQ(bed.ems.pages().handlesInUse(), 1);
  EXPECT_EQ(bed.ems.pages().PagesOf(state.emsHandle), 2);
  EXPECT_EQ(bed.ems.MapCount(1), 1u) << "one page copied";
  EXPECT_EQ(bed.BlockBytes(0), page0);
  EXPECT_EQ(state.blocks[1].location, 1);

  // Growing to b blocks copies b(b - 1)/2 pages in all.
  while (state.blockCount < 6) {
    texts.push_back(Filled(255, static_cast<char>(texts.size())));
    Put(bed, texts.back());
  }
  EXPECT_EQ(bed.ems.MapCount(1), 15u);
  EXPECT_EQ(bed.ems.pages().freePages(), 256 - 6);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(bed.store.FarStrFetch(static_cast<FarStringHandle>(i + 1)), texts[i]) << i;
  }
  EXPECT_EQ(bed.CheckBlocks(), "");
}

// Five pages: blocks 1, 2 and 3 need 1, 2 and 3 pages beside the ones held; block 4 needs 4
// while 2 are free.
TEST(EmsBackingTest, RefusedGrowthKeepsHandlePagesAndTexts) {
  FarStrBed bed(EmsSettings{.freePages = 5});
  bed.InitExpanded();
  const FarStrState& state = bed.store.state();
  int created = 0;
  while (state.blockCount < 3 || state.blocks[2].freeBytes >= 258) {
    Put(bed, Filled(255, static_cast<char>(++created)));
  }
  const uint16_t handle = state.emsHandle;
  const std::vector<uint8_t> page2 = bed.BlockBytes(2);

  StatusCode status = 0;
  bed.store.FarStrAddBlock(status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(state.blockCount, 3);
  EXPECT_EQ(state.emsHandle, handle);
  EXPECT_EQ(bed.ems.pages().PagesOf(handle), 3);
  EXPECT_EQ(bed.BlockBytes(2), page2);

  FarStringHandle next = 0;
  try {
    bed.farstrq.FarStrPut(next, Filled(255, 'z'));
    ADD_FAILURE() << "the put did not end the program";
  } catch (const RaisedRuntimeError& error) {
    EXPECT_EQ(error.message, "Out of memory");
  }
  EXPECT_EQ(state.emsHandle, handle);
  for (int i = 1; i <= created; ++i) {
    ASSERT_EQ(bed.store.FarStrFetch(static_cast<FarStringHandle>(i)),
              Filled(255, static_cast<char>(i)));
  }
}

TEST(EmsBackingTest, EveryAccessMapsItsBlockFirst) {
  FarStrBed bed;
  bed.InitExpanded();
  for (int i = 0; i < 130; ++i) Put(bed, Filled(200, static_cast<char>(i)));
  ASSERT_EQ(bed.store.state().blockCount, 2);
  // Another user of the page frame leaves something else in physical page 0.
  uint16_t other = 0;
  ASSERT_EQ(bed.ems.AllocatePages(1, other), 0);
  bed.ems.MapHandlePage(0, 0, other);
  bed.machine.memory.Fill(0xE0000, 16384, 0x5A);
  EXPECT_EQ(bed.store.FarStrFetch(1), Filled(200, char{0}));
  bed.ems.MapHandlePage(0, 0, other);
  FarStringHandle handle = 1;
  bed.farstrq.FarStrPut(handle, "changed");
  const uint8_t* foreign = bed.ems.PageBytes(other, 0);
  EXPECT_EQ(std::count(foreign, foreign + 16384, 0x5A), 16384) << "the foreign page is untouched";
  bed.ems.MapHandlePage(0, 0, other);
  EXPECT_EQ(bed.store.FarStrFetch(130), Filled(200, static_cast<char>(129)));
  EXPECT_EQ(bed.store.FarStrFetch(1), "changed");
  EXPECT_EQ(bed.CheckBlocks(), "");
}

// Each operation maps the block it is about to read or write, and nothing more.
TEST(EmsBackingTest, MapsOnlyTheBlocksAnOperationTouches) {
  FarStrBed bed;
  bed.InitExpanded();
  for (int i = 0; i < 64; ++i) Put(bed, Filled(255, 'm'));
  ASSERT_EQ(bed.store.state().blockCount, 2);
  struct Case {
    const char* what;
    std::function<void()> operation;
    uint64_t maps;
  };
  FarStringHandle inSecond = 64;
  const std::vector<Case> cases = {
      {"fetch of handle 0", [&] { bed.store.FarStrFetch(0); }, 0},
      {"fetch from block 1: search 0 and 1, then 1 to copy", [&] { bed.store.FarStrFetch(64); }, 3},
      {"fetch of a handle never issued", [&] { bed.store.FarStrFetch(999); }, 2},
      {"same-length replacement in block 1",
       [&] { bed.farstrq.FarStrPut(inSecond, Filled(255, 'n')); }, 2},
      {"creation into block 0", [&] { Put(bed, "x"); }, 1},
  };
  for (const Case& c : cases) {
    const uint64_t before = bed.ems.CallCount(0x44);
    c.operation();
    EXPECT_EQ(bed.ems.CallCount(0x44) - before, c.maps) << c.what;
  }
  EXPECT_EQ(bed.store.FarStrFetch(64), Filled(255, 'n'));
}

TEST(EmsBackingTest, ReleaseDeallocatesTheStoresHandle) {
  FarStrBed bed;
  bed.InitExpanded();
  for (int i = 0; i < 100; ++i) Put(bed, Filled(255, 'r'));
  const uint16_t handle = bed.store.state().emsHandle;
  bed.store.FarStrReleaseAll();
  EXPECT_FALSE(bed.ems.pages().InUse(handle));
  EXPECT_EQ(bed.ems.pages().freePages(), 256);
  // A fresh initialisation starts with one page again.
  bed.InitExpanded();
  EXPECT_EQ(Put(bed, "new"), 1);
  EXPECT_EQ(bed.ems.pages().freePages(), 255);
}

// After a release and a fresh initialisation emsHandle still names the old handle, which the
// manager may since have issued to another program: a release without blocks must not touch it.
TEST(EmsBackingTest, ReleaseWithoutBlocksLeavesTheManagerAlone) {
  FarStrBed bed;
  bed.InitExpanded();
  Put(bed, "old");
  const uint16_t stale = bed.store.state().emsHandle;
  bed.store.FarStrReleaseAll();
  uint16_t foreign = 0;
  ASSERT_EQ(bed.ems.AllocatePages(1, foreign), 0);
  ASSERT_EQ(foreign, stale) << "the manager hands the same number out again";
  bed.InitExpanded();
  const uint64_t calls = bed.ems.CallCount();
  bed.store.FarStrReleaseAll();
  EXPECT_EQ(bed.ems.CallCount(), calls);
  EXPECT_TRUE(bed.ems.pages().InUse(foreign));
}

// Two full blocks, each text a 255-byte record filled with its own handle's number.
struct TwoBlockBed : FarStrBed {
  TwoBlockBed() {
    InitExpanded();
    for (int i = 1; i <= 126; ++i) Put(*this, Filled(255, static_cast<char>(i)));
  }
  void ExpectEveryTextKept() {
    for (int i = 1; i <= 126; ++i) {
      ASSERT_EQ(store.FarStrFetch(static_cast<FarStringHandle>(i)),
                Filled(255, static_cast<char>(i)))
          << "handle " << i;
    }
    EXPECT_EQ(CheckBlocks(), "");
  }
};

// A growth from 2 to 3 blocks maps four times: page 0 of the old handle into physical page 0,
// page 0 of the new one into physical page 1, then the same for page 1. Whichever map fails,
// the pages not copied would be lost with the old handle.
TEST(EmsBackingTest, FailedMapDuringGrowthKeepsTheOldHandleAndRefuses) {
  for (uint64_t failing = 1; failing <= 4; ++failing) {
    TwoBlockBed bed;
    const FarStrState& state = bed.store.state();
    ASSERT_EQ(state.blockCount, 2);
    const uint16_t handle = state.emsHandle;
    const uint16_t previous = state.previousEmsHandle;
    const std::vector<uint8_t> page0 = bed.BlockBytes(0);
    const std::vector<uint8_t> page1 = bed.BlockBytes(1);
    const uint16_t freePages = bed.ems.pages().freePages();

    bed.ems.SetFaults(EmsFaults{.failingMap = failing});
    StatusCode status = 0;
    bed.store.FarStrAddBlock(status);
    EXPECT_EQ(status, -1) << "map " << failing;
    EXPECT_EQ(state.blockCount, 2) << "map " << failing;
    EXPECT_EQ(state.emsHandle, handle) << "map " << failing;
    EXPECT_EQ(state.previousEmsHandle, previous) << "map " << failing;
    EXPECT_EQ(bed.ems.pages().handlesInUse(), 1) << "map " << failing << ": new handle given back";
    EXPECT_EQ(bed.ems.pages().freePages(), freePages) << "map " << failing;
    EXPECT_EQ(bed.BlockBytes(0), page0) << "map " << failing;
    EXPECT_EQ(bed.BlockBytes(1), page1) << "map " << failing;
    bed.ExpectEveryTextKept();

    // Through FarStrPut (whose first store finds no room and maps nothing) the refusal ends
    // the program, as any refusal does.
    bed.ems.SetFaults(EmsFaults{.failingMap = failing});
    FarStringHandle next = 0;
    try {
      bed.farstrq.FarStrPut(next, Filled(255, 'z'));
      ADD_FAILURE() << "map " << failing << ": the put did not end the program";
    } catch (const RaisedRuntimeError& error) {
      EXPECT_EQ(error.message, "Out of memory");
      EXPECT_EQ(error.where.offset, Farstrq::kAddBlockRefusedOffset);
    }
    EXPECT_EQ(next, 0);
    EXPECT_EQ(state.emsHandle, handle) << "map " << failing;
    bed.ems.SetFaults(EmsFaults{});
    bed.ExpectEveryTextKept();
  }
}

// A map the manager refuses leaves another page in the window: nothing may be read from it or
// written into it. Each case fails the Nth map of its operation.
TEST(EmsBackingTest, FailedMapDuringAccessReadsAndWritesNothing) {
  struct Case {
    const char* what;
    uint64_t failing;
    // Runs the operation; its result must be the empty text or "no room".
    std::function<void(FarStrBed&)> operation;
  };
  const auto fetch = [](FarStringHandle handle) {
    return [handle](FarStrBed& bed) { EXPECT_EQ(bed.store.FarStrFetch(handle), ""); };
  };
  const auto store = [](FarStringHandle handle, size_t length) {
    return [handle, length](FarStrBed& bed) {
      FarStringHandle argument = handle;
      int16_t noRoom = 0;
      StatusCode status = 9;
      bed.store.FarStrStore(argument, Filled(length, '!'), noRoom, status);
      EXPECT_EQ(noRoom, 1);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(argument, handle);
    };
  };
  const std::vector<Case> cases = {
      {"fetch, search of block 0", 1, fetch(70)},
      {"fetch, search of block 1", 2, fetch(70)},
      {"fetch, the copy of the text", 3, fetch(70)},
      {"creation, the block with room", 1, store(0, 10)},
      {"same-length replacement, search of block 1", 2, store(70, 255)},
      {"shorter replacement, search of block 0", 1, store(3, 5)},
      // Text 3 outgrows block 0: found there, placed in block 2, then block 0 mapped back.
      {"moving replacement, the block it moves to", 2, store(3, 255)},
      {"moving replacement, its old block mapped back", 3, store(3, 255)},
  };
  for (const Case& c : cases) {
    TwoBlockBed bed;
    const FarStrState& state = bed.store.state();
    // A third block with room; texts 1 to 3 shrink to 200 bytes, and empty texts then fill
    // block 0 so far that text 3 cannot grow back to 255 in place.
    Put(bed, Filled(255, char{127}));
    ASSERT_EQ(state.blockCount, 3);
    for (FarStringHandle h = 1; h <= 3; ++h) {
      FarStringHandle argument = h;
      bed.farstrq.FarStrPut(argument, Filled(200, static_cast<char>(h)));
    }
    while (state.blocks[0].freeBytes >= 55) Put(bed, "");
    const FarStrState before = state;
    std::vector<std::vector<uint8_t>> used;
    for (uint8_t k = 0; k < state.blockCount; ++k) {
      std::vector<uint8_t> bytes = bed.BlockBytes(k);
      bytes.resize(16384 - state.blocks[k].freeBytes);
      used.push_back(std::move(bytes));
    }
    const FarStringHandle last = state.lastHandle;
    std::vector<Text> texts;
    for (FarStringHandle h = 1; h <= last; ++h) texts.push_back(bed.store.FarStrFetch(h));
    // Another user of the frame leaves its page in physical page 0, with something that looks
    // like the record of handle 70 at its start.
    uint16_t other = 0;
    ASSERT_EQ(bed.ems.AllocatePages(1, other), 0);
    ASSERT_EQ(bed.ems.MapHandlePage(0, 0, other), 0);
    bed.machine.memory.Fill(0xE0000, 16384, 0x5A);
    bed.machine.memory.WriteBytes(0xE0000, std::vector<uint8_t>{70, 0, 5, 'o', 't', 'h', 'e', 'r'});
    const std::vector<uint8_t> foreignBefore(bed.ems.PageBytes(other, 0),
                                             bed.ems.PageBytes(other, 0) + 16384);

    bed.ems.SetFaults(EmsFaults{.failingMap = c.failing});
    c.operation(bed);
    bed.ems.SetFaults(EmsFaults{});
    const uint8_t* foreign = bed.ems.PageBytes(other, 0);
    EXPECT_EQ(std::vector<uint8_t>(foreign, foreign + 16384), foreignBefore) << c.what;
    EXPECT_EQ(state.lastHandle, last) << c.what;
    ASSERT_EQ(state.blockCount, before.blockCount) << c.what;
    for (uint8_t k = 0; k < state.blockCount; ++k) {
      EXPECT_EQ(state.blocks[k].freeBytes, before.blocks[k].freeBytes) << c.what << ", " << int{k};
      std::vector<uint8_t> bytes = bed.BlockBytes(k);
      bytes.resize(used[k].size());
      EXPECT_EQ(bytes, used[k]) << c.what << ": block " << int{k} << " was written";
    }
    EXPECT_EQ(bed.CheckBlocks(), "") << c.what;
    for (FarStringHandle h = 1; h <= last; ++h) {
      ASSERT_EQ(bed.store.FarStrFetch(h), texts[h - 1]) << c.what << ", handle " << h;
    }
  }
}

// With every map failing, a put that finds no room anywhere gets a block it cannot use: it
// ends the program rather than return as if the text were stored.
TEST(EmsBackingTest, PutIntoABlockThatCannotBeMappedEndsTheProgram) {
  FarStrBed bed(EmsSettings{.faults = EmsFaults{.failingMap = 1, .laterMapsFail = true}});
  bed.InitExpanded();
  FarStringHandle handle = 0;
  try {
    bed.farstrq.FarStrPut(handle, "lost");
    ADD_FAILURE() << "the put did not end the program";
  } catch (const RaisedRuntimeError& error) {
    EXPECT_EQ(error.message, "Out of memory");
    EXPECT_EQ(error.where.offset, Farstrq::kNewBlockUnusableOffset);
  }
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(bed.store.state().lastHandle, 0);
  bed.ems.SetFaults(EmsFaults{});
  EXPECT_EQ(Put(bed, "kept"), 1);
  EXPECT_EQ(bed.store.FarStrFetch(1), "kept");
}

}  // namespace
}  // namespace varlisk

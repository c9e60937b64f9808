// The store's blocks in expanded memory: detection, growth that copies every page to a new
// handle, refusal, release, and mapping before every access.

#include "farstr/ems_backing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/support/farstr_fixture.h"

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

TEST(EmsBackingTest, NonzeroStatusOrNoManagerMeansConventionalMemory) {
  struct Case {
    const char* what;
    EmsSettings settings;
  };
  for (const Case& c :
       {Case{"internal error", EmsSettings{.status = ems_status::kInternalError}},
        Case{"hardware fault", EmsSettings{.status = ems_status::kHardwareMalfunction}},
        Case{"status 1", EmsSettings{.status = 1}},
        Case{"no manager", EmsSettings{.present = false}}}) {
    FarStrBed bed(c.settings);
    bed.store.FarStrInit(1);
    EXPECT_EQ(bed.store.state().usesExpanded, 0) << c.what;
    EXPECT_EQ(bed.store.state().pageFrame, 0) << c.what;
    EXPECT_EQ(bed.ems.CallCount(0x41), 0u) << c.what;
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

}  // namespace
}  // namespace varlisk

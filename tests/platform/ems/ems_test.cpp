/*
 * Tests an expanded memory manager mostly the way a DOS program meets it: registers go in through
 * interrupt 67h and the status comes back in AH. Call raises the interrupt, and Allocate and Map
 * build their requests on top of it. Each test makes a machine first and then a manager on it,
 * which normally hooks the vector and shows page storage in the window at 0xE0000. The tests read
 * that window through the machine's memory to see which logical page is there, and ask the manager
 * directly for free pages, page bytes and map counts.
 */
#include "platform/ems/ems.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/platform/test_machine.h"

namespace varlisk {
namespace {

using testing::TestMachine;

// Takes the registers by value, so a caller's request stays unchanged and can be sent again, as
// the allocation test does when it releases one handle twice.
Registers Call(Machine& machine, uint8_t function, Registers registers = {}) {
  registers.set_ah(function);
  machine.cpu.Interrupt(ExpandedMemoryManager::kVector, registers);
  return registers;
}

// A refusal is recorded as a test failure but does not stop the test, so use this only for
// requests that must succeed. Tests of refusals go through Call and look at AH themselves.
uint16_t Allocate(Machine& machine, uint16_t pages) {
  Registers request;
  request.bx = pages;
  const Registers answer = Call(machine, ExpandedMemoryManager::kAllocatePages, request);
  EXPECT_EQ(answer.ah(), ems_status::kOk);
  return answer.dx;
}

// Returns the status instead of checking it, so that it also serves for maps that must fail. AL
// picks the 16 KB window, BX the logical page within the handle, and DX the handle.
uint8_t Map(Machine& machine, uint8_t physical, uint16_t logical, uint16_t handle) {
  Registers request;
  request.set_al(physical);
  request.bx = logical;
  request.dx = handle;
  return Call(machine, ExpandedMemoryManager::kMapHandlePage, request).ah();
}

// Linear address of segment 0xE000, the page frame reported with default settings: 0xE000 * 16 =
// 0xE0000. Physical page n starts at kFrame + n * kPage, so the four windows end at 0xEFFFF.
constexpr uint32_t kFrame = 0xE0000;
constexpr uint32_t kPage = 16384;

TEST(ExpandedMemoryTest, FoundThroughVector67AndDeviceNameAtOffset10) {
  TestMachine t;
  ExpandedMemoryManager ems(t.machine);
  const FarPtr entry = t.machine.DosGetVector(0x67);
  EXPECT_EQ(entry.segment, 0x0C00);
  const std::vector<uint8_t> name = t.machine.memory.Bytes((entry.segment << 4) + 10, 8);
  EXPECT_EQ(std::string(name.begin(), name.end()), "EMMXXXX0");
  // The driver lies in DOS's own area, below the program's arena.
  EXPECT_LT(entry.segment + 1, t.machine.dosMemory.firstMcbSegment());

  EXPECT_EQ(Call(t.machine, ExpandedMemoryManager::kGetStatus).ah(), ems_status::kOk);
  const Registers frame = Call(t.machine, ExpandedMemoryManager::kGetPageFrame);
  EXPECT_EQ(frame.ah(), ems_status::kOk);
  EXPECT_EQ(frame.bx, 0xE000);
  EXPECT_EQ(Call(t.machine, 0x4E).ah(), ems_status::kUndefinedFunction);
}

TEST(ExpandedMemoryTest, SettingsChangeStatusAndPresence) {
  TestMachine t;
  {
    ExpandedMemoryManager absent(t.machine, EmsSettings{.present = false});
    EXPECT_EQ(t.machine.DosGetVector(0x67), HandlerRegistry::kDummyHandler);
    // Interrupt 67h through the dummy handler changes nothing.
    EXPECT_EQ(Call(t.machine, ExpandedMemoryManager::kGetStatus).ah(),
              ExpandedMemoryManager::kGetStatus);
  }
  {
    ExpandedMemoryManager broken(t.machine,
                                 EmsSettings{.status = ems_status::kHardwareMalfunction});
    EXPECT_EQ(Call(t.machine, ExpandedMemoryManager::kGetStatus).ah(),
              ems_status::kHardwareMalfunction);
  }
  // Each manager puts the vector back when it goes.
  EXPECT_EQ(t.machine.DosGetVector(0x67), HandlerRegistry::kDummyHandler);
  EXPECT_THROW(ExpandedMemoryManager(t.machine, EmsSettings{.pageFrameSegment = 0xE100}),
               std::invalid_argument);
}

TEST(ExpandedMemoryTest, AllocationCountsFreePagesAndRefusesWithLimCodes) {
  TestMachine t;
  ExpandedMemoryManager ems(t.machine, EmsSettings{.freePages = 6});
  const uint16_t a = Allocate(t.machine, 2);
  const uint16_t b = Allocate(t.machine, 3);
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(ems.pages().freePages(), 1);
  struct Case {
    uint16_t pages;
    uint8_t status;
  };
  // With 2 and 3 of the 6 pages taken, 1 is free. Asking for 2 exceeds the free pages but not the
  // total, while 7 exceeds the total as well and gets its own code.
  for (const Case& c :
       {Case{0, ems_status::kZeroPagesRequested}, Case{2, ems_status::kMoreThanFreePages},
        Case{7, ems_status::kMoreThanTotalPages}}) {
    Registers request;
    request.bx = c.pages;
    request.dx = 0x5555;
    const Registers answer = Call(t.machine, ExpandedMemoryManager::kAllocatePages, request);
    EXPECT_EQ(answer.ah(), c.status) << c.pages << " pages";
    EXPECT_EQ(answer.dx, 0x5555) << "a refusal issues no handle";
  }
  Registers release;
  release.dx = a;
  EXPECT_EQ(Call(t.machine, ExpandedMemoryManager::kDeallocatePages, release).ah(),
            ems_status::kOk);
  EXPECT_EQ(ems.pages().freePages(), 3);
  EXPECT_EQ(Call(t.machine, ExpandedMemoryManager::kDeallocatePages, release).ah(),
            ems_status::kInvalidHandle);
  EXPECT_EQ(Allocate(t.machine, 3), a) << "the lowest free handle is reused";
}

TEST(ExpandedMemoryTest, RunsOutOfHandles) {
  TestMachine t;
  ExpandedMemoryManager ems(t.machine, EmsSettings{.freePages = 1000});
  // Starts at 1 because handle 0 counts towards the limit but is not issued, so kHandleLimit - 1
  // allocations succeed. The 1000 pages make handles run out before pages do.
  for (int i = 1; i < EmsPages::kHandleLimit; ++i) Allocate(t.machine, 1);
  Registers request;
  request.bx = 1;
  EXPECT_EQ(Call(t.machine, ExpandedMemoryManager::kAllocatePages, request).ah(),
            ems_status::kNoMoreHandles);
}

TEST(ExpandedMemoryTest, MappingShowsEachPagesOwnStorageWithoutCopying) {
  TestMachine t;
  ExpandedMemoryManager ems(t.machine);
  const uint16_t handle = Allocate(t.machine, 3);
  Memory& memory = t.machine.memory;
  ASSERT_EQ(Map(t.machine, 0, 0, handle), ems_status::kOk);
  // Fills the whole of logical page 0, so that both its first and its last byte can be checked
  // when it reappears in window 1.
  memory.Fill(kFrame, kPage, 0xA0);
  ASSERT_EQ(Map(t.machine, 0, 2, handle), ems_status::kOk);
  memory.Write8(kFrame + kPage - 1, 0xB2);
  // The same logical page in two windows is one storage.
  ASSERT_EQ(Map(t.machine, 3, 2, handle), ems_status::kOk);
  EXPECT_EQ(memory.Read8(kFrame + 4 * kPage - 1), 0xB2);
  ASSERT_EQ(Map(t.machine, 1, 0, handle), ems_status::kOk);
  EXPECT_EQ(memory.Read8(kFrame + kPage), 0xA0);
  EXPECT_EQ(memory.Read8(kFrame + 2 * kPage - 1), 0xA0);
  EXPECT_EQ(ems.PageBytes(handle, 0)[100], 0xA0);
  EXPECT_EQ(ems.PageBytes(handle, 2)[kPage - 1], 0xB2);
  // The count goes by physical page: window 0 was given logical pages 0 and 2, window 1 only page
  // 0.
  EXPECT_EQ(ems.MapCount(0), 2u);
  EXPECT_EQ(ems.MapCount(1), 1u);

  // Memory below and above the window is untouched by it.
  EXPECT_EQ(memory.Read8(kFrame - 1), 0);
  EXPECT_EQ(memory.Read8(kFrame + 4 * kPage), 0);

  struct Case {
    const char* what;
    uint8_t physical;
    uint16_t logical;
    uint16_t handle;
    uint8_t status;
  };
  // The handle owns 3 pages, so logical pages 0 to 2 are valid and 3 is the first one out of
  // range, as 4 is for windows 0 to 3.
  for (const Case& c : {Case{"physical page 4", 4, 0, handle, ems_status::kPhysicalPageOutOfRange},
                        Case{"logical page 3", 0, 3, handle, ems_status::kLogicalPageOutOfRange},
                        Case{"handle never issued", 0, 0, 77, ems_status::kInvalidHandle},
                        Case{"handle 0", 0, 0, 0, ems_status::kInvalidHandle}}) {
    EXPECT_EQ(Map(t.machine, c.physical, c.logical, c.handle), c.status) << c.what;
  }
  // A refused map leaves the window as it was.
  EXPECT_EQ(memory.Read8(kFrame + kPage - 1), 0xB2);

  // Unmapping shows plain memory again.
  ASSERT_EQ(Map(t.machine, 0, ExpandedMemoryManager::kUnmapPage, handle), ems_status::kOk);
  EXPECT_EQ(memory.Read8(kFrame + kPage - 1), 0);
}

TEST(ExpandedMemoryTest, DeallocatedPagesLeaveTheWindow) {
  TestMachine t;
  Memory& memory = t.machine.memory;
  {
    ExpandedMemoryManager ems(t.machine);
    const uint16_t keep = Allocate(t.machine, 1);
    const uint16_t drop = Allocate(t.machine, 1);
    Map(t.machine, 0, 0, keep);
    memory.Write8(kFrame, 0x11);
    // Both handles map their own logical page 0, in different windows, so releasing one must clear
    // window 1 and leave window 0 alone.
    Map(t.machine, 1, 0, drop);
    memory.Write8(kFrame + kPage, 0x22);
    Registers release;
    release.dx = drop;
    Call(t.machine, ExpandedMemoryManager::kDeallocatePages, release);
    EXPECT_EQ(memory.Read8(kFrame), 0x11);
    EXPECT_EQ(memory.Read8(kFrame + kPage), 0) << "the window must not show freed storage";
  }
  // Gone with the manager too.
  EXPECT_EQ(memory.Read8(kFrame), 0);
}

// The faults a test injects into the manager, each seen through interrupt 67h as a program sees
// it: the answer in AH, and a window that a failed map leaves as it was.
TEST(ExpandedMemoryTest, InjectedFaultsAnswerThroughInterrupt67) {
  TestMachine t;
  ExpandedMemoryManager ems(t.machine, EmsSettings{.faults = EmsFaults{.pageFrameStatus = 0x80}});
  const Registers frame = Call(t.machine, ExpandedMemoryManager::kGetPageFrame);
  EXPECT_EQ(frame.ah(), 0x80);
  EXPECT_EQ(Call(t.machine, ExpandedMemoryManager::kGetStatus).ah(), ems_status::kOk);

  const uint16_t handle = Allocate(t.machine, 2);
  ASSERT_EQ(Map(t.machine, 0, 0, handle), ems_status::kOk);
  t.machine.memory.Write8(kFrame, 0x10);
  ASSERT_EQ(Map(t.machine, 0, 1, handle), ems_status::kOk);
  t.machine.memory.Write8(kFrame, 0x11);

  struct Case {
    const char* what;
    EmsFaults faults;
    // The answers to five maps of logical page 0 in a row, after the faults were set.
    std::array<uint8_t, 5> answers;
  };
  constexpr uint8_t kOk = ems_status::kOk;
  constexpr uint8_t kBad = ems_status::kHardwareMalfunction;
  const Case cases[] = {
      {"none", EmsFaults{}, {kOk, kOk, kOk, kOk, kOk}},
      {"the third", EmsFaults{.failingMap = 3}, {kOk, kOk, kBad, kOk, kOk}},
      {"the second and later",
       EmsFaults{.failingMap = 2, .laterMapsFail = true},
       {kOk, kBad, kBad, kBad, kBad}},
      {"all, with another code",
       EmsFaults{.failingMap = 1, .laterMapsFail = true, .mapStatus = 0x8A},
       {0x8A, 0x8A, 0x8A, 0x8A, 0x8A}},
  };
  for (const Case& c : cases) {
    ems.SetFaults(c.faults);
    // Logical pages 1, 0, 1, 0, 1 in turn: a good map shows the page's first byte, a failed
    // one leaves the window as it was.
    uint8_t shown = t.machine.memory.Read8(kFrame);
    for (size_t i = 0; i < c.answers.size(); ++i) {
      // Alternating the pages makes a good map visible in the window. With failingMap = 3 it shows
      // 0x11, 0x10, still 0x10 because the map of page 1 fails, 0x10 again, and then 0x11.
      const uint16_t logical = i % 2 == 0 ? 1 : 0;
      const uint8_t answer = Map(t.machine, 0, logical, handle);
      EXPECT_EQ(answer, c.answers[i]) << c.what << ", map " << i + 1;
      if (answer == kOk) shown = logical == 0 ? 0x10 : 0x11;
      EXPECT_EQ(t.machine.memory.Read8(kFrame), shown) << c.what << ", map " << i + 1;
    }
  }
  // The map count starts afresh with each setting.
  ems.SetFaults(EmsFaults{.failingMap = 1});
  // Calls the manager directly, without the interrupt. The maps made in the loop no longer count,
  // so this is map 1 and fails; the next one succeeds because the new faults leave laterMapsFail
  // unset.
  EXPECT_EQ(ems.MapHandlePage(0, 0, handle), kBad);
  EXPECT_EQ(ems.MapHandlePage(0, 0, handle), kOk);
}

}  // namespace
}  // namespace varlisk

// TCQ: the heap amounts around open and close.

#include "serial/tcq.h"

#include <gtest/gtest.h>

#include "tests/support/serial/serial_rig.h"

namespace varlisk {
namespace {

using testing::SerialRig;

// Measures how far the heap shrinks and grows around Tcq's open and close. In these cases an open
// takes both ring sizes plus 64 bytes out of the heap whatever status comes back, and a close lets
// the heap grow again. Each test compares Heap() before and after a call on its own fresh rig.
class TcqTest : public ::testing::Test {
 protected:
  StatusCode ComOpen(int16_t port, int16_t receiveSize, int16_t transmitSize) {
    StatusCode status = -1;
    rig.tcq.ComOpen(port, receiveSize, transmitSize, status);
    return status;
  }
  uint32_t Heap() const { return rig.machine.heap.HeapBytes(); }

  SerialRig rig;
};

TEST_F(TcqTest, OpenHandsTheRingsAndOverheadToDosThenCloseTakesItBack) {
  const uint32_t heap = Heap();
  ASSERT_EQ(ComOpen(1, 128, 128), kUartOpened);
  EXPECT_EQ(heap - Heap(), 128u + 128 + 64);
  EXPECT_TRUE(rig.machine.dosMemory.ChainIntact());
  rig.tcq.ComClose();
  EXPECT_EQ(rig.driver.state().program.openFlag, 0);
  // The ring blocks stay allocated; the heap grows back to just below them.
  EXPECT_EQ(rig.machine.dosMemory.LargestFreeBlock(), 0);
  EXPECT_GE(Heap(), heap - (128u + 128 + 64));
}

TEST_F(TcqTest, OpenWhileOpenStillHandsMemoryBack) {
  ASSERT_EQ(ComOpen(1, 128, 128), kUartOpened);
  const uint32_t heap = Heap();
  EXPECT_EQ(ComOpen(2, 16, 32), kUartAlreadyOpen);
  EXPECT_EQ(heap - Heap(), 16u + 32 + 64);
}

// 100 + 100 + 64 is 16.5 paragraphs of 16 bytes, so 17 leave the heap, and they stay out after the
// refusal.
TEST_F(TcqTest, FailedOpenIsNotUndone) {
  const uint32_t heap = Heap();
  EXPECT_EQ(ComOpen(7, 100, 100), kUartNoSuchPort);
  EXPECT_EQ(heap - Heap(), 272u);  // 264 bytes, rounded up to whole paragraphs
}

TEST_F(TcqTest, CloseWithoutOpenStillGrowsTheHeap) {
  rig.machine.ResizeHeap(-1600);
  const uint32_t heap = Heap();
  rig.tcq.ComClose();
  EXPECT_EQ(Heap(), heap + 1600);
}

// As an int16_t 40000 is -25536, so the size has to be read back as unsigned.
TEST_F(TcqTest, SizesAbove32767ReleaseTheirTrueAmount) {
  const uint32_t heap = Heap();
  ASSERT_EQ(ComOpen(1, static_cast<int16_t>(40000), 128), kUartOpened);
  EXPECT_EQ(heap - Heap(), 40000u + 128 + 64);
  EXPECT_EQ(rig.driver.state().handler.receive.size, 40000);
  // 40000 bytes fill exactly 2500 paragraphs; the block holds one more.
  EXPECT_EQ(rig.machine.dosMemory.BlockParagraphs(rig.driver.state().handler.receive.buffer), 2501);
}

}  // namespace
}  // namespace varlisk

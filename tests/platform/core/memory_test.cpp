/*
 * Checks the address arithmetic, byte order, bank mapping and block operations of the emulated
 * memory, and the layout of the failure line. The bank tests map an ordinary vector and look at it
 * both through Memory and directly, which shows that accesses reach the mapped storage itself.
 */
#include "platform/core/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "platform/dos/runtime_error.h"

namespace varlisk {
namespace {

TEST(FarPtrTest, LinearAddressWrapsAtOneMebibyte) {
  struct Case {
    FarPtr p;
    uint32_t linear;
  };
  // The offset comes first, then the segment. The linear address is segment * 16 + offset, cut to
  // 20 bits: 0xFFFF0 + 0x0010 is 0x100000 and wraps to 0.
  for (const Case& c : {Case{{0x0000, 0x0000}, 0x00000}, Case{{0x0010, 0x1234}, 0x12350},
                        Case{{0xFFFF, 0xF000}, 0xFFFFF}, Case{{0x0010, 0xFFFF}, 0x00000},
                        Case{{0xFFFF, 0xFFFF}, 0x0FFEF}}) {
    EXPECT_EQ(c.p.Linear(), c.linear);
  }
}

TEST(MemoryTest, WordsAreLittleEndianAndWrapByteByByte) {
  Memory memory;
  memory.Write16(0x100, 0xBEEF);
  EXPECT_EQ(memory.Read8(0x100), 0xEF);
  EXPECT_EQ(memory.Read8(0x101), 0xBE);
  memory.Write16(0xFFFFF, 0x1234);
  EXPECT_EQ(memory.Read8(0xFFFFF), 0x34);
  EXPECT_EQ(memory.Read8(0x00000), 0x12);
}

TEST(MemoryTest, MappedBankShowsItsStorageWithoutCopying) {
  Memory memory;
  std::vector<uint8_t> page(Memory::kBankSize, 0xAA);
  const unsigned frameBank = 0xE0000 / Memory::kBankSize;
  memory.Write8(0xE0000, 0x11);
  // The bank refers to the vector's own bytes, so the vector must neither be resized nor destroyed
  // while mapped. Unmapping brings back the 0x11 written earlier.
  memory.MapBank(frameBank, page.data());
  EXPECT_EQ(memory.Read8(0xE0000), 0xAA);
  memory.Write8(0xE0005, 0x55);
  EXPECT_EQ(page[5], 0x55);
  memory.UnmapBank(frameBank);
  EXPECT_EQ(memory.Read8(0xE0000), 0x11);
}

TEST(MemoryTest, BlockTransfersCrossBankBoundaries) {
  Memory memory;
  std::vector<uint8_t> page(Memory::kBankSize, 0);
  memory.MapBank(1, page.data());
  std::vector<uint8_t> bytes(100);
  std::iota(bytes.begin(), bytes.end(), 0);
  // Forty bytes lie below the boundary and sixty in the mapped bank, so page[0] receives byte
  // number 40.
  const uint32_t start = Memory::kBankSize - 40;
  memory.WriteBytes(start, bytes);
  EXPECT_EQ(page[0], 40);
  EXPECT_EQ(memory.Bytes(start, 100), bytes);
  // An overlapping move up across the boundary keeps every byte.
  memory.Move(start + 10, start, 100);
  EXPECT_EQ(memory.Bytes(start + 10, 100), bytes);
  memory.Move(start, start + 10, 100);
  EXPECT_EQ(memory.Bytes(start, 100), bytes);
  memory.Fill(start, 100, 0x7E);
  EXPECT_EQ(page[59], 0x7E);
  // page[60] is start + 100, one past both the second move and the fill. The first move put byte
  // 100 - 10 = 90 there.
  EXPECT_EQ(page[60], 90);  // past the fill: what the first move left there
}

TEST(FailureLineTest, ModuleIsAnEightCharacterField) {
  EXPECT_EQ(FormatFailureLine("File not found", "VARLISK", {0x0001, 0x00AB}),
            "File not found in module VARLISK  at address 0001:00AB");
  EXPECT_EQ(FormatFailureLine("Out of memory", "FARSTRQ", {0xBEEF, 0x0C0F}),
            "Out of memory in module FARSTRQ  at address BEEF:0C0F");
  EXPECT_EQ(FormatFailureLine("Illegal function call", "LONGMODULENAME", {0, 0}),
            "Illegal function call in module LONGMODU at address 0000:0000");
}

}  // namespace
}  // namespace varlisk

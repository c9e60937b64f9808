#pragma once
// The 1 MiB real-mode address space. It is kept as 64 banks of 16 KiB, each a pointer to its
// storage, so that the expanded-memory manager maps a page into the page frame by swapping one
// pointer instead of copying 16 KiB.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/types.h"
#include "platform/host/memory/zeroed_pages.h"

namespace varlisk {

class Memory {
 public:
  static constexpr uint32_t kSize = 1u << 20;
  static constexpr uint32_t kBankSize = 16 * 1024;
  static constexpr unsigned kBankCount = kSize / kBankSize;

  Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  uint8_t Read8(uint32_t linear) const {
    linear &= kSize - 1;
    return banks_[linear / kBankSize][linear % kBankSize];
  }
  void Write8(uint32_t linear, uint8_t value) {
    linear &= kSize - 1;
    banks_[linear / kBankSize][linear % kBankSize] = value;
  }
  // Little-endian words; each byte wraps on its own at the top of memory.
  uint16_t Read16(uint32_t linear) const {
    return static_cast<uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
  }
  void Write16(uint32_t linear, uint16_t value) {
    Write8(linear, static_cast<uint8_t>(value));
    Write8(linear + 1, static_cast<uint8_t>(value >> 8));
  }

  uint8_t Read8(FarPtr p) const { return Read8(p.Linear()); }
  void Write8(FarPtr p, uint8_t value) { Write8(p.Linear(), value); }
  uint16_t Read16(FarPtr p) const { return Read16(p.Linear()); }
  void Write16(FarPtr p, uint16_t value) { Write16(p.Linear(), value); }
  FarPtr ReadFarPtr(uint32_t linear) const { return FarPtr{Read16(linear), Read16(linear + 2)}; }
  void WriteFarPtr(uint32_t linear, FarPtr p) {
    Write16(linear, p.offset);
    Write16(linear + 2, p.segment);
  }

  // Block transfers; they follow bank boundaries, so they work across mapped pages too.
  void ReadBytes(uint32_t linear, std::span<uint8_t> out) const;
  void WriteBytes(uint32_t linear, std::span<const uint8_t> bytes);
  void Fill(uint32_t linear, uint32_t count, uint8_t value);
  // Overlapping moves behave like memmove.
  void Move(uint32_t destination, uint32_t source, uint32_t count);
  std::vector<uint8_t> Bytes(uint32_t linear, uint32_t count) const;
  // The bytes from linear on that lie in one piece of storage: at most count, and never past
  // the end of linear's bank. For scanning and filling in place without a copy.
  std::span<const uint8_t> View(uint32_t linear, uint32_t count) const {
    return Run(linear, count);
  }
  std::span<uint8_t> Span(uint32_t linear, uint32_t count) { return Run(linear, count); }

  // Bank n (linear n × 16 KiB) shows the given 16 KiB of storage until unmapped.
  void MapBank(unsigned bank, uint8_t* storage);
  void UnmapBank(unsigned bank);

 private:
  // Bytes of the bank at linear, and how many of them remain in that bank.
  std::span<uint8_t> Run(uint32_t linear, uint32_t count) const {
    linear &= kSize - 1;
    const uint32_t inBank = kBankSize - linear % kBankSize;
    return {banks_[linear / kBankSize] + linear % kBankSize, count < inBank ? count : inBank};
  }

  // Fresh pages from the host: only the pages the machine touches are ever made real, so a
  // machine costs little to build.
  host::ZeroedPages ram_;
  std::array<uint8_t*, kBankCount> banks_{};
};

}  // namespace varlisk

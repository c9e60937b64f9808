#pragma once
// The far-string store's one state record and the layout of what it keeps in its blocks.
//
// A block is 16,384 bytes; its used part holds string records packed end to end from offset 0,
// its free part is one run at its end. A record never spans two blocks:
//   offset 0  2 bytes  the text's FarStringHandle, little-endian
//   offset 2  1 byte   the text's length n, 0 to 255
//   offset 3  n bytes  the text

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "platform/core/types.h"

namespace varlisk {

namespace farstr {
inline constexpr uint16_t kBlockBytes = 16384;
// DOS counts in paragraphs of 16 bytes.
inline constexpr uint16_t kBlockParagraphs = kBlockBytes / 16;
inline constexpr uint8_t kMaxBlocks = 128;
inline constexpr uint16_t kMaxTextLength = 255;
inline constexpr uint16_t kRecordHandleOffset = 0;
inline constexpr uint16_t kRecordLengthOffset = 2;
inline constexpr uint16_t kRecordTextOffset = 3;
inline constexpr uint16_t kRecordHeaderBytes = 3;
// The handle counter is 16 bits wide: the last number one initialisation can issue.
inline constexpr FarStringHandle kLastIssuableHandle = 0xFFFF;

// StatusCode values of the store.
inline constexpr StatusCode kStatusOk = 0;
// FarStrStore: no stored text carries the handle. FarStrAddBlock: table full or memory refused.
inline constexpr StatusCode kStatusFailed = -1;
// FarStrStore: a creation after handle 65,535 was issued; no number is left to give.
inline constexpr StatusCode kStatusHandlesUsedUp = -2;
}  // namespace farstr

// A 16-bit field of the state record: two bytes, low byte first, at any offset. Fields of this
// type keep the record free of padding without a packed layout, so that a reference to a field
// (a test's comparison, a caller's out-parameter) is always a valid one.
class LeWord {
 public:
  constexpr LeWord(uint16_t value = 0)
      : low_(static_cast<uint8_t>(value)), high_(static_cast<uint8_t>(value >> 8)) {}
  constexpr operator uint16_t() const { return static_cast<uint16_t>(low_ | (high_ << 8)); }

 private:
  uint8_t low_;
  uint8_t high_;
};

inline std::ostream& operator<<(std::ostream& out, LeWord word) {
  return out << static_cast<uint16_t>(word);
}

// One entry of the block table.
struct FarStrBlock {
  // Conventional backing: the DOS segment of the block. Expanded backing: its logical page,
  // which equals the entry's index.
  LeWord location = 0;
  // Free bytes at the end of the block; 16,384 for a new block.
  LeWord freeBytes = 0;
};

// The store's static record, field by field in this order, without padding.
struct FarStrState {
  LeWord emsHandle = 0;
  std::array<uint8_t, 8> managerName = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
  LeWord pageFrame = 0;
  LeWord previousEmsHandle = 0;
  LeWord lastHandle = 0;
  uint8_t blockCount = 0;
  std::array<FarStrBlock, farstr::kMaxBlocks> blocks{};
  LeWord resultLength = 0;
  // The near address of resultBuffer within the record; set once, never changes.
  LeWord resultAddress = 0;
  std::array<uint8_t, 510> resultBuffer{};
  uint8_t usesExpanded = 0;
};

static_assert(sizeof(LeWord) == 2 && alignof(LeWord) == 1);
static_assert(sizeof(FarStrBlock) == 4);
static_assert(offsetof(FarStrState, managerName) == 2);
static_assert(offsetof(FarStrState, pageFrame) == 10);
static_assert(offsetof(FarStrState, previousEmsHandle) == 12);
static_assert(offsetof(FarStrState, lastHandle) == 14);
static_assert(offsetof(FarStrState, blockCount) == 16);
static_assert(offsetof(FarStrState, blocks) == 17);
static_assert(offsetof(FarStrState, resultLength) == 529);
static_assert(offsetof(FarStrState, resultAddress) == 531);
static_assert(offsetof(FarStrState, resultBuffer) == 533);
static_assert(offsetof(FarStrState, usesExpanded) == 1043);
static_assert(sizeof(FarStrState) == 1044);

}  // namespace varlisk

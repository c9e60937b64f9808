#include "farstr/far_string_store.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace varlisk {

using namespace farstr;

namespace {
// Only the low byte of FarStrInit's argument asks for expanded memory.
constexpr uint16_t kLowByteMask = 0x00FF;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The length byte holds at most 255; a longer text would break the block's record chain.
std::string_view Cut(std::string_view text) {
  return text.substr(0, kMaxTextLength);
}
}  // namespace

FarStringStore::FarStringStore(Machine& machine) : machine_(machine), ems_(machine, state_) {
  state_.resultAddress = static_cast<uint16_t>(offsetof(FarStrState, resultBuffer));
}

void FarStringStore::FarStrInit(uint16_t wantExpanded) {
  state_.blockCount = 0;
  state_.lastHandle = 0;
  released_ = false;
  if ((wantExpanded & kLowByteMask) == 0) {
    state_.usesExpanded = 0;
    return;
  }
  state_.usesExpanded = ems_.EmsDetect() ? 1 : 0;
}

std::optional<uint32_t> FarStringStore::MakeAddressable(uint8_t k) {
  if (state_.usesExpanded != 0 && !ems_.EmsMapBlock(k)) return std::nullopt;
  return BlockAddress(k);
}

uint32_t FarStringStore::BlockAddress(uint8_t k) const {
  if (state_.usesExpanded != 0) return uint32_t{state_.pageFrame} << 4;
  return uint32_t{state_.blocks[k].location} << 4;
}

std::optional<uint16_t> FarStringStore::Walk(uint32_t block, uint16_t freeBytes,
                                             FarStringHandle handle) const {
  const Memory& memory = machine_.memory;
  // Signed, so that a table entry that disagrees with its block ends the walk instead of
  // wrapping round.
  const int32_t used = int32_t{kBlockBytes} - freeBytes;
  const uint8_t low = static_cast<uint8_t>(handle);
  const uint8_t high = static_cast<uint8_t>(handle >> 8);
  int32_t offset = 0;
  while (offset < used) {
    // A fetch costs a walk over every record in front of the wanted one, so the records whose
    // header lies in one piece of storage are read in place; each step waits only for the
    // length byte before it.
    const std::span<const uint8_t> piece =
        memory.View(block + static_cast<uint32_t>(offset), static_cast<uint32_t>(used - offset));
    const uint8_t* const bytes = piece.data();
    const size_t size = piece.size();
    size_t at = 0;
    while (at + kRecordHeaderBytes <= size) {
      if (bytes[at + kRecordHandleOffset] == low && bytes[at + kRecordHandleOffset + 1] == high) {
        return static_cast<uint16_t>(offset + static_cast<int32_t>(at));
      }
      at += kRecordHeaderBytes + bytes[at + kRecordLengthOffset];
    }
    if (at < size) {
      // A header across the end of the piece: a bank boundary inside the block.
      const uint32_t record = block + static_cast<uint32_t>(offset) + static_cast<uint32_t>(at);
      if (memory.Read16(record + kRecordHandleOffset) == handle) {
        return static_cast<uint16_t>(offset + static_cast<int32_t>(at));
      }
      at += kRecordHeaderBytes + memory.Read8(record + kRecordLengthOffset);
    }
    offset += static_cast<int32_t>(at);
  }
  return std::nullopt;
}

std::optional<uint16_t> FarStringStore::FarStrFind(uint8_t k, FarStringHandle handle) {
  if (released_) return std::nullopt;
  const std::optional<uint32_t> block = MakeAddressable(k);
  if (!block) return std::nullopt;
  return Walk(*block, state_.blocks[k].freeBytes, handle);
}

FarStringStore::SearchResult FarStringStore::Search(FarStringHandle handle) {
  for (uint8_t k = 0; k < state_.blockCount; ++k) {
    const std::optional<uint32_t> block = MakeAddressable(k);
    if (!block) return SearchResult{std::nullopt, true};
    if (const std::optional<uint16_t> offset = Walk(*block, state_.blocks[k].freeBytes, handle)) {
      return SearchResult{Hit{k, *offset}, false};
    }
  }
  return {};
}

Text FarStringStore::FarStrFetch(FarStringHandle handle) {
  state_.resultLength = 0;
  if (!released_ && state_.blockCount != 0 && handle != 0) {
    const SearchResult found = Search(handle);
    const std::optional<uint32_t> block =
        found.hit ? MakeAddressable(found.hit->block) : std::nullopt;
    if (block) {
      const uint32_t record = *block + found.hit->offset;
      const uint8_t length = machine_.memory.Read8(record + kRecordLengthOffset);
      machine_.memory.ReadBytes(record + kRecordTextOffset,
                                std::span<uint8_t>(state_.resultBuffer.data(), length));
      state_.resultLength = length;
    }
  }
  return Text(reinterpret_cast<const char*>(state_.resultBuffer.data()), state_.resultLength);
}

void FarStringStore::WriteRecord(uint32_t block, uint16_t offset, FarStringHandle handle,
                                 std::string_view text) {
  machine_.memory.Write16(block + offset + kRecordHandleOffset, handle);
  machine_.memory.Write8(block + offset + kRecordLengthOffset, static_cast<uint8_t>(text.size()));
  machine_.memory.WriteBytes(block + offset + kRecordTextOffset, Bytes(text));
}

void FarStringStore::MoveWithin(uint32_t block, uint16_t to, uint16_t from, uint16_t count) {
  machine_.memory.Move(block + to, block + from, count);
}

std::optional<uint8_t> FarStringStore::Place(FarStringHandle handle, std::string_view whole) {
  const std::string_view text = Cut(whole);
  const uint16_t size = static_cast<uint16_t>(text.size() + kRecordHeaderBytes);
  for (uint8_t k = 0; k < state_.blockCount; ++k) {
    FarStrBlock& entry = state_.blocks[k];
    if (entry.freeBytes < size) continue;
    // First fit: a block with room that cannot be mapped ends the search, as one that is full
    // would end it at the table's end.
    const std::optional<uint32_t> block = MakeAddressable(k);
    if (!block) return std::nullopt;
    WriteRecord(*block, static_cast<uint16_t>(kBlockBytes - entry.freeBytes), handle, text);
    entry.freeBytes = static_cast<uint16_t>(entry.freeBytes - size);
    return k;
  }
  return std::nullopt;
}

bool FarStringStore::FarStrPlace(FarStringHandle handle, std::string_view text) {
  return !released_ && Place(handle, text).has_value();
}

void FarStringStore::FarStrStore(FarStringHandle& handle, const Text& text, int16_t& noRoom,
                                 StatusCode& status) {
  noRoom = 0;
  status = kStatusOk;
  if (state_.blockCount == 0 || released_) {
    noRoom = 1;
    return;
  }
  const std::string_view t = Cut(text);
  if (handle == 0) {
    if (state_.lastHandle == kLastIssuableHandle) {
      status = kStatusHandlesUsedUp;
      return;
    }
    const FarStringHandle candidate = static_cast<FarStringHandle>(state_.lastHandle + 1);
    if (!FarStrPlace(candidate, t)) {
      noRoom = 1;
      return;
    }
    state_.lastHandle = candidate;
    handle = candidate;
    return;
  }
  const SearchResult found = Search(handle);
  if (found.failed) {
    noRoom = 1;
    return;
  }
  if (!found.hit) {
    status = kStatusFailed;
    return;
  }
  Replace(*found.hit, handle, t, noRoom);
}

void FarStringStore::Replace(const Hit& hit, FarStringHandle handle, std::string_view text,
                             int16_t& noRoom) {
  FarStrBlock& entry = state_.blocks[hit.block];
  // The search ended in this block, so it is still the one addressable.
  uint32_t block = BlockAddress(hit.block);
  Memory& memory = machine_.memory;
  const uint16_t r = hit.offset;
  const uint16_t o = memory.Read8(block + r + kRecordLengthOffset);
  const uint16_t n = static_cast<uint16_t>(text.size());
  const uint16_t oldEnd = static_cast<uint16_t>(r + kRecordTextOffset + o);
  const uint16_t newEnd = static_cast<uint16_t>(r + kRecordTextOffset + n);
  if (n == o) {
    memory.WriteBytes(block + r + kRecordTextOffset, Bytes(text));
  } else if (n < o) {
    memory.Write8(block + r + kRecordLengthOffset, static_cast<uint8_t>(n));
    entry.freeBytes = static_cast<uint16_t>(entry.freeBytes + (o - n));
    memory.WriteBytes(block + r + kRecordTextOffset, Bytes(text));
    MoveWithin(block, newEnd, oldEnd, static_cast<uint16_t>(kBlockBytes - oldEnd));
  } else if (n - o <= entry.freeBytes) {
    const uint16_t growth = static_cast<uint16_t>(n - o);
    entry.freeBytes = static_cast<uint16_t>(entry.freeBytes - growth);
    memory.Write8(block + r + kRecordLengthOffset, static_cast<uint8_t>(n));
    // Everything behind the record up to the last byte that still fits moves up, top first.
    MoveWithin(block, newEnd, oldEnd, static_cast<uint16_t>(kBlockBytes - growth - oldEnd));
    memory.WriteBytes(block + r + kRecordTextOffset, Bytes(text));
  } else {
    // The text no longer fits its block: place it afresh, then close the old record's gap.
    const std::optional<uint8_t> placed = Place(handle, text);
    if (!placed) {
      noRoom = 1;
      return;
    }
    const std::optional<uint32_t> home = MakeAddressable(hit.block);
    if (!home) {
      // The old record cannot be removed: take the new one back, which is the last record of
      // its block, so that the handle is stored once and the text stays as it was.
      FarStrBlock& taken = state_.blocks[*placed];
      taken.freeBytes = static_cast<uint16_t>(taken.freeBytes + n + kRecordHeaderBytes);
      noRoom = 1;
      return;
    }
    block = *home;
    entry.freeBytes = static_cast<uint16_t>(entry.freeBytes + o + kRecordHeaderBytes);
    MoveWithin(block, r, oldEnd, static_cast<uint16_t>(kBlockBytes - oldEnd));
  }
}

void FarStringStore::FarStrAddBlock(StatusCode& status) {
  // After a release the table names memory that may belong to another owner by now.
  if (state_.blockCount >= kMaxBlocks || released_) {
    status = kStatusFailed;
    return;
  }
  uint16_t location = 0;
  if (state_.usesExpanded != 0) {
    if (!ems_.EmsGrow()) {
      status = kStatusFailed;
      return;
    }
    location = state_.blockCount;
  } else {
    const DosResult<uint16_t> block = machine_.dosMemory.Allocate(kBlockParagraphs);
    if (!block.ok()) {
      status = kStatusFailed;
      return;
    }
    location = block.value;
  }
  state_.blocks[state_.blockCount] = FarStrBlock{location, kBlockBytes};
  state_.blockCount = static_cast<uint8_t>(state_.blockCount + 1);
  status = kStatusOk;
}

void FarStringStore::FarStrReleaseAll() {
  if (state_.blockCount == 0 || released_) return;
  released_ = true;
  if (state_.usesExpanded != 0) {
    ems_.EmsReleaseAll();
    return;
  }
  for (uint8_t k = 0; k < state_.blockCount; ++k) {
    machine_.dosMemory.Free(state_.blocks[k].location);
  }
}

}  // namespace varlisk

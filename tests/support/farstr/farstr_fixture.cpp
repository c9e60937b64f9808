/*
 * Sets up a far-string store on a test machine and reads its blocks straight from the backing
 * memory, so that the layout can be checked without trusting the store's own reads. The store's
 * block table gives each location: a logical page of the EMS handle, or a segment in DOS memory.
 * Records lie back to back from offset 0, each a handle (low byte first), a length byte and the
 * text. CheckBlocks tests this layout; Records assumes it.
 */
#include "tests/support/farstr/farstr_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace varlisk::testing {

void ThrowingRuntimeErrors::Raise(uint16_t errorNumber, std::string_view message,
                                  std::string_view module, FailureLocation where) {
  ++raised_;
  // Raise may not return, and the throw keeps that promise while letting a test catch the error
  // and go on.
  throw RaisedRuntimeError{errorNumber, std::string(message), std::string(module), where};
}

FarStrBed::FarStrBed(const EmsSettings& emsSettings, const MachineSettings& settings)
    : test(settings),
      machine(test.machine),
      ems(machine, emsSettings),
      store(machine),
      farstrq(machine, store) {
  // Done in the body because errors is declared after the members initialised above and exists
  // only from here on.
  machine.SetRuntimeErrors(&errors);
}

void FarStrBed::InitExpanded() {
  store.FarStrInit(1);
  // A failed ASSERT leaves only this function; the calling test carries on unless it checks for
  // the failure.
  ASSERT_EQ(store.state().usesExpanded, 1);
}

std::vector<uint8_t> FarStrBed::BlockBytes(uint8_t k) const {
  const FarStrState& state = store.state();
  const uint16_t location = state.blocks[k].location;
  if (state.usesExpanded != 0) {
    const uint8_t* page = ems.PageBytes(state.emsHandle, location);
    if (page == nullptr) return {};
    return std::vector<uint8_t>(page, page + farstr::kBlockBytes);
  }
  // The location is a segment, so its linear address is sixteen times as high: 0x2000 becomes
  // 0x20000.
  return machine.memory.Bytes(uint32_t{location} << 4, farstr::kBlockBytes);
}

std::span<const uint8_t> FarStrBed::BlockView(uint8_t k, uint32_t end, uint32_t begin) const {
  const FarStrState& state = store.state();
  const uint16_t location = state.blocks[k].location;
  end = std::min<uint32_t>(end, farstr::kBlockBytes);
  // Cutting begin to the already cut end keeps the subtraction below from wrapping; a begin past
  // the end gives an empty view.
  begin = std::min(begin, end);
  const uint32_t count = end - begin;
  if (state.usesExpanded != 0) {
    const uint8_t* page = ems.PageBytes(state.emsHandle, location);
    if (page == nullptr) return {};
    return {page + begin, count};
  }
  const uint32_t linear = (uint32_t{location} << 4) + begin;
  // A block in DOS memory seldom lies in one bank of the machine's memory: then it is copied.
  const std::span<const uint8_t> inPlace = machine.memory.View(linear, count);
  if (inPlace.size() == count) return inPlace;
  viewBuffer_.resize(count);
  machine.memory.ReadBytes(linear, viewBuffer_);
  return viewBuffer_;
}

std::vector<FarStrRecord> FarStrBed::Records(uint8_t k) const {
  const std::vector<uint8_t> bytes = BlockBytes(k);
  const uint32_t used = farstr::kBlockBytes - store.state().blocks[k].freeBytes;
  std::vector<FarStrRecord> records;
  uint32_t offset = 0;
  // The second bound matters when the page has no storage: bytes is then empty although the table
  // may claim a used part.
  while (offset + farstr::kRecordHeaderBytes <= used && offset + 3 <= bytes.size()) {
    FarStrRecord record;
    record.offset = static_cast<uint16_t>(offset);
    record.handle = static_cast<FarStringHandle>(bytes[offset] | (bytes[offset + 1] << 8));
    const uint8_t length = bytes[offset + 2];
    // A damaged length could point past the block, so the text is cut at the end of the bytes
    // read.
    const uint32_t end = std::min<uint32_t>(offset + 3 + length, bytes.size());
    record.text.assign(bytes.begin() + offset + 3, bytes.begin() + end);
    records.push_back(std::move(record));
    offset += 3u + length;
  }
  return records;
}

// Returns the first broken rule found. The order of the checks counts, as later ones index or
// subtract with values that earlier ones have bounded.
std::string FarStrBed::CheckBlocks() const {
  const FarStrState& state = store.state();
  if (state.blockCount > farstr::kMaxBlocks) return "blockCount above 128";
  const bool expanded = state.usesExpanded != 0;
  if (expanded && state.blockCount > 0 &&
      ems.pages().PagesOf(state.emsHandle) != state.blockCount) {
    return "the EMS handle does not hold exactly one page per block";
  }
  // Handles seen so far, one flag per number that may have been issued.
  seen_.assign(uint32_t{state.lastHandle} + 1, 0);
  std::set<uint16_t> locations;
  for (uint8_t k = 0; k < state.blockCount; ++k) {
    const FarStrBlock& entry = state.blocks[k];
    const std::string where = "block " + std::to_string(k) + ": ";
    // Must come before the subtraction below, which would wrap for a larger value.
    if (entry.freeBytes > farstr::kBlockBytes) return where + "freeBytes above the block size";
    // In expanded memory block k lies in logical page k; in DOS memory the segment must head an
    // allocated block of exactly the block size.
    if (expanded ? entry.location != k
                 : machine.dosMemory.BlockParagraphs(entry.location) != farstr::kBlockParagraphs) {
      return where + "location is not a block the backing holds";
    }
    if (!locations.insert(entry.location).second) return where + "location used twice";
    const uint32_t used = farstr::kBlockBytes - entry.freeBytes;
    const std::span<const uint8_t> bytes = BlockView(k, used);
    if (bytes.size() != used) return where + "no storage behind the block";
    uint32_t offset = 0;
    // Each record moves the offset on by at least its header, so the walk ends. It passes only by
    // landing exactly on used, which proves that freeBytes matches the records.
    while (offset < used) {
      if (offset + farstr::kRecordHeaderBytes > used) return where + "record header past used";
      const FarStringHandle handle =
          static_cast<FarStringHandle>(bytes[offset] | (bytes[offset + 1] << 8));
      const uint32_t end = offset + farstr::kRecordHeaderBytes + bytes[offset + 2];
      if (end > used) return where + "record runs past the used part";
      // Also keeps the index into seen_ within its lastHandle + 1 entries.
      if (handle == 0 || handle > state.lastHandle) {
        return where + "record with handle " + std::to_string(handle) + " never issued";
      }
      if (seen_[handle]++ != 0) {
        return where + "handle " + std::to_string(handle) + " stored twice";
      }
      offset = end;
    }
  }
  return {};
}

}  // namespace varlisk::testing

#pragma once
// The far-string store proper: texts of up to 255 bytes kept in 16,384-byte blocks outside the
// program's data, in DOS memory blocks or (when asked for and a manager works) in expanded
// memory, each named by a FarStringHandle. Handles are issued 1, 2, 3, ... per initialisation.
//
// There is no index: a fetch or replacement scans the blocks in table order and each block's
// records from offset 0. A creation is first fit over the block table. The store reports through
// out-parameters; it never shows a message and never ends the program.
//
// Handles run out after 65,535: a creation once handle 65,535 has been issued is refused with
// status kStatusHandlesUsedUp and changes nothing (no number is issued twice, and the counter
// never wraps to 0, which is "no text").

#include <cstdint>
#include <optional>
#include <string_view>

#include "farstr/ems_backing.h"
#include "farstr/far_string_state.h"
#include "platform/dos/machine.h"

namespace varlisk {

class FarStringStore {
 public:
  explicit FarStringStore(Machine& machine);
  FarStringStore(const FarStringStore&) = delete;
  FarStringStore& operator=(const FarStringStore&) = delete;

  // Empties the store and picks the backing: expanded memory when the low 8 bits of
  // wantExpanded are not 0 and a working manager is found, else DOS memory. Blocks held from an
  // earlier use are not given back. No block is obtained here.
  void FarStrInit(uint16_t wantExpanded);
  // The text stored under handle; empty for 0, for any handle not stored, while no block
  // exists, when the manager cannot map a block, and after a release. The text is also left in
  // resultBuffer until the next fetch.
  Text FarStrFetch(FarStringHandle handle);
  // handle 0 creates a text and writes back its new handle; any other handle replaces the text
  // stored under it. noRoom 1: no block had room, a block could not be mapped, or the store has
  // been released; nothing changed. status -1: no stored text carries the handle; -2: handles
  // used up. Texts beyond 255 bytes are cut to 255.
  void FarStrStore(FarStringHandle& handle, const Text& text, int16_t& noRoom, StatusCode& status);
  // status 0: one block added; -1: the table is full (128 blocks), memory was refused, or the
  // store has been released (then nothing is asked for).
  void FarStrAddBlock(StatusCode& status);
  // Gives every block back. Only FarStrInit may follow: until then a second release does
  // nothing, and the other calls neither read nor write what the blocks were.
  void FarStrReleaseAll();

  // The search of block k: the offset of the record carrying handle, if there is one.
  std::optional<uint16_t> FarStrFind(uint8_t k, FarStringHandle handle);
  // First-fit placement of a new record (text cut to 255 bytes); false, with nothing changed,
  // when no block has room or the block with room cannot be mapped.
  bool FarStrPlace(FarStringHandle handle, std::string_view text);

  const FarStrState& state() const { return state_; }

 private:
  struct Hit {
    uint8_t block;
    uint16_t offset;
  };
  // What a search of the whole store found: the first hit in table order, or nothing; failed
  // when a block could not be mapped, so that nothing is known.
  struct SearchResult {
    std::optional<Hit> hit;
    bool failed = false;
  };
  SearchResult Search(FarStringHandle handle);
  // The linear address of block k, made addressable first; none when the map fails.
  std::optional<uint32_t> MakeAddressable(uint8_t k);
  // Where block k lies while it is the addressable one.
  uint32_t BlockAddress(uint8_t k) const;
  // The walk over the used part of the block at block, records from offset 0.
  std::optional<uint16_t> Walk(uint32_t block, uint16_t freeBytes, FarStringHandle handle) const;
  // The block that took the record, if one did.
  std::optional<uint8_t> Place(FarStringHandle handle, std::string_view text);
  void Replace(const Hit& hit, FarStringHandle handle, std::string_view text, int16_t& noRoom);
  void WriteRecord(uint32_t block, uint16_t offset, FarStringHandle handle, std::string_view text);
  // Moves count bytes inside a block; used to close or open a gap at a record.
  void MoveWithin(uint32_t block, uint16_t to, uint16_t from, uint16_t count);

  Machine& machine_;
  FarStrState state_;
  EmsBacking ems_;
  // Set by a release that gave blocks back, cleared by FarStrInit. Kept beside the state record,
  // whose layout is fixed.
  bool released_ = false;
};

}  // namespace varlisk

#pragma once
// A fresh far-string store on a fresh machine, with an expanded-memory manager, a runtime-error
// handler that throws instead of ending the process, and a reader of the blocks' bytes that
// goes around the store (DOS memory directly, or the manager's own page storage).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "farstr/far_string_store.h"
#include "farstr/farstrq.h"
#include "platform/dos/runtime_error.h"
#include "platform/ems/ems.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk::testing {

// What a raised fatal error carried; thrown by ThrowingRuntimeErrors.
struct RaisedRuntimeError {
  uint16_t errorNumber = 0;
  std::string message;
  std::string module;
  FailureLocation where;
};

class ThrowingRuntimeErrors final : public RuntimeErrors {
 public:
  [[noreturn]] void Raise(uint16_t errorNumber, std::string_view message, std::string_view module,
                          FailureLocation where) override;
  int raised() const { return raised_; }

 private:
  int raised_ = 0;
};

// One string record as found in a block.
struct FarStrRecord {
  uint16_t offset = 0;
  FarStringHandle handle = 0;
  Text text;
};

struct FarStrBed {
  explicit FarStrBed(const EmsSettings& ems = {}, const MachineSettings& settings = {});

  // FarStrInit(1) and a check that the manager was taken.
  void InitExpanded();

  // Block k's bytes as they lie in DOS memory or in the manager's logical page.
  std::vector<uint8_t> BlockBytes(uint8_t k) const;
  // Bytes begin..end of the same, without a copy where the backing allows; valid until the next
  // call.
  std::span<const uint8_t> BlockView(uint8_t k, uint32_t end = farstr::kBlockBytes,
                                     uint32_t begin = 0) const;
  std::vector<FarStrRecord> Records(uint8_t k) const;
  // The block invariants: records packed from offset 0 with nothing across the block's end,
  // freeBytes equal to what the records leave, nonzero handles each stored once and not above
  // lastHandle, and every block really held by the backing. Empty when all hold.
  std::string CheckBlocks() const;

  uint32_t HeapBytes() const { return test.machine.heap.HeapBytes(); }

  TestMachine test;
  Machine& machine;
  ExpandedMemoryManager ems;
  FarStringStore store;
  Farstrq farstrq;
  ThrowingRuntimeErrors errors;

 private:
  mutable std::vector<uint8_t> viewBuffer_;
  mutable std::vector<uint8_t> seen_;
};

// Default machine: how many blocks conventional memory gives the store, the heap being all the
// program has.
inline constexpr int kDefaultConventionalBlocks = 32;

}  // namespace varlisk::testing

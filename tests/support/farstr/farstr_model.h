#pragma once
// The far-string store against a simple model (a map from handle to text): a script of bytes
// drives creations, replacements, replacements of unknown handles, direct stores and fetches;
// after every step the model and the store must agree on every text and the block invariants
// must hold. Shared by the differential test and the fuzz target.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dos/machine.h"
#include "platform/ems/ems.h"

namespace varlisk::testing {

struct FarStrModelSetup {
  bool expanded = false;
  EmsSettings ems;
  MachineSettings machine;
  // A step may also create a run of texts at once, so a short script still fills several blocks.
  bool batches = false;
  // The run stops after this many steps (each creation of a batch is one), the rest of the script
  // unread: every step walks the store, so this bounds the work of one script.
  size_t maxSteps = SIZE_MAX;
};

struct FarStrModelOutcome {
  // Empty when store and model agreed all the way.
  std::string failure;
  size_t steps = 0;
  // The run ended as the program would: FarStrPut raised "Out of memory".
  bool outOfMemory = false;
  size_t texts = 0;
  int blocks = 0;
};

FarStrModelOutcome RunFarStrModel(const FarStrModelSetup& setup, std::span<const uint8_t> script);
// The fuzz target's entry: the first two bytes choose the set-up (backing, conventional memory,
// expanded pages); batches on, at most kFuzzMaxSteps steps. A block holds 63 of the longest
// texts, so this many steps still fill two blocks and ask for a third: enough to run out on the
// smallest machine and on 3 expanded pages, with room for other steps between.
inline constexpr size_t kFuzzMaxSteps = 160;
FarStrModelOutcome RunFarStrModel(std::span<const uint8_t> script);

}  // namespace varlisk::testing

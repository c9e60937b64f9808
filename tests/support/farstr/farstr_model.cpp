#include "tests/support/farstr/farstr_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "tests/support/farstr/farstr_fixture.h"

namespace varlisk::testing {

namespace {

class Script {
 public:
  explicit Script(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool empty() const { return next_ >= bytes_.size(); }
  uint8_t Byte() { return next_ < bytes_.size() ? bytes_[next_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

 private:
  std::span<const uint8_t> bytes_;
  size_t next_ = 0;
};

// kCreateMany is chosen only when the set-up asks for batches.
enum class Step : uint8_t {
  kCreate,
  kReplace,
  kReplaceUnknown,
  kStoreDirect,
  kFetch,
  kCreateMany,
  kCount
};

// Up to this many creations from one step: about a block of the longest texts.
constexpr uint8_t kMostInABatch = 64;

// The model's texts, the text of handle h at h - 1, each in a slot of the longest length: one
// allocation per text would be most of a step's cost under the sanitizers.
class ModelTexts {
 public:
  size_t size() const { return lengths_.size(); }
  void reserve(size_t count) {
    bytes_.reserve(count * farstr::kMaxTextLength);
    lengths_.reserve(count);
  }
  std::string_view operator[](size_t index) const {
    return {bytes_.data() + index * farstr::kMaxTextLength, lengths_[index]};
  }
  // Both take the text as FarStrPut keeps it: cut to the longest length.
  void Add(std::string_view text) {
    bytes_.resize(bytes_.size() + farstr::kMaxTextLength);
    lengths_.push_back(0);
    Set(size() - 1, text);
  }
  void Set(size_t index, std::string_view text) {
    text = text.substr(0, farstr::kMaxTextLength);
    std::copy(text.begin(), text.end(), bytes_.begin() + index * farstr::kMaxTextLength);
    lengths_[index] = static_cast<uint8_t>(text.size());
  }

 private:
  std::vector<char> bytes_;
  std::vector<uint8_t> lengths_;
};

// A text's length and first byte, as read from the script.
struct TextShape {
  size_t length = 0;
  uint8_t seed = 0;
};

class ModelRun {
 public:
  explicit ModelRun(const FarStrModelSetup& setup)
      : bed_(setup.ems, setup.machine), batches_(setup.batches), maxSteps_(setup.maxSteps) {
    bed_.store.FarStrInit(setup.expanded ? 1 : 0);
    model_.reserve(std::min<size_t>(maxSteps_, 4096));
  }

  FarStrModelOutcome Run(Script& script) {
    while ((batchLeft_ > 0 || !script.empty()) && outcome_.steps < maxSteps_ &&
           outcome_.failure.empty() && !outcome_.outOfMemory) {
      ++outcome_.steps;
      stepHandle_ = 0;
      try {
        RunStep(script);
      } catch (const RaisedRuntimeError& error) {
        CheckOutOfMemory(error);
      }
      if (outcome_.failure.empty()) CheckAll(false);
    }
    if (outcome_.failure.empty()) CheckAll(true);
    outcome_.texts = model_.size();
    outcome_.blocks = bed_.store.state().blockCount;
    return outcome_;
  }

 private:
  // Lengths mostly small, some long, a few beyond 255 (cut by FarStrPut).
  static TextShape ReadShape(Script& script) {
    const uint8_t pick = script.Byte();
    TextShape shape{pick, 0};
    if (pick < 112) shape.length = pick % 16;
    if (pick >= 248) shape.length = 255 + script.Byte();
    shape.seed = script.Byte();
    return shape;
  }

  // Byte i of a text is seed + step + 37 i (mod 256). That is a window of one table of 37 j, as
  // a shift by k adds 37 k and 173 is the inverse of 37 modulo 256: one copy, not a byte loop
  // checked by the sanitizer byte by byte. The text lives in a buffer of the run, valid until the
  // next call.
  const Text& MakeText(const TextShape& shape) {
    static constexpr std::array<char, 256 + 2 * farstr::kMaxTextLength> kPattern = [] {
      std::array<char, 256 + 2 * farstr::kMaxTextLength> pattern{};
      for (size_t j = 0; j < pattern.size(); ++j) pattern[j] = static_cast<char>(j * 37);
      return pattern;
    }();
    const size_t start = ((shape.seed + outcome_.steps) * 173) & 0xFF;
    text_.assign(kPattern.data() + start, shape.length);
    return text_;
  }

  const Text& MakeText(Script& script) { return MakeText(ReadShape(script)); }

  FarStringHandle IssuedHandle(Script& script) const {
    const uint16_t last = bed_.store.state().lastHandle;
    return last == 0 ? 0 : static_cast<FarStringHandle>(1 + script.Word() % last);
  }

  void Fail(const std::string& what) {
    if (outcome_.failure.empty()) {
      outcome_.failure = "step " + std::to_string(outcome_.steps) + ": " + what;
    }
  }

  void RunStep(Script& script) {
    if (batchLeft_ > 0) {
      --batchLeft_;
      return Create(MakeText(batchShape_));
    }
    const uint8_t kinds = static_cast<uint8_t>(batches_ ? Step::kCount : Step::kCreateMany);
    const Step step = static_cast<Step>(script.Byte() % kinds);
    switch (step) {
      case Step::kCreate:
        return Create(MakeText(script));
      case Step::kReplace:
        if (const FarStringHandle handle = IssuedHandle(script)) Replace(handle, MakeText(script));
        return;
      case Step::kReplaceUnknown:
        return ReplaceUnknown(static_cast<FarStringHandle>(lastIssued_ + 1 + script.Byte()),
                              MakeText(script));
      case Step::kStoreDirect:
        if (const FarStringHandle handle = IssuedHandle(script)) {
          StoreDirect(handle, MakeText(script));
        }
        return;
      case Step::kFetch:
        return Fetch(static_cast<FarStringHandle>(script.Word() % (lastIssued_ + 3)));
      case Step::kCreateMany:
        // This step makes the first text; the next steps make the others, one each.
        batchLeft_ = script.Byte() % kMostInABatch;
        batchShape_ = ReadShape(script);
        return Create(MakeText(batchShape_));
      case Step::kCount:
        return;
    }
  }

  void Create(const Text& text) {
    pending_ = Pending{0, bed_.HeapBytes()};
    FarStringHandle handle = 0;
    const uint32_t heapBefore = bed_.HeapBytes();
    const int blocksBefore = bed_.store.state().blockCount;
    bed_.farstrq.FarStrPut(handle, text);
    const FarStringHandle expected = static_cast<FarStringHandle>(lastIssued_ + 1);
    if (handle != expected) {
      return Fail("creation issued " + std::to_string(handle) + ", expected " +
                  std::to_string(expected));
    }
    lastIssued_ = expected;
    model_.Add(text);
    CheckHeap(heapBefore, blocksBefore);
    CheckFetch(handle);
  }

  void Replace(FarStringHandle handle, const Text& text) {
    stepHandle_ = handle;
    pending_ = Pending{handle, bed_.HeapBytes()};
    const uint32_t heapBefore = bed_.HeapBytes();
    const int blocksBefore = bed_.store.state().blockCount;
    FarStringHandle argument = handle;
    bed_.farstrq.FarStrPut(argument, text);
    if (argument != handle) return Fail("a replacement changed the caller's handle");
    model_.Set(handle - 1, text);
    CheckHeap(heapBefore, blocksBefore);
    CheckFetch(handle);
  }

  void ReplaceUnknown(FarStringHandle handle, const Text& text) {
    if (handle <= lastIssued_) return;  // the counter wrapped: not unknown after all
    pending_ = Pending{handle, bed_.HeapBytes()};
    FarStringHandle argument = handle;
    bed_.farstrq.FarStrPut(argument, text);
    if (argument != handle) return Fail("an unknown handle was changed");
    // While no block existed FarStrPut adds one and still stores nothing.
    CheckFetch(handle);
  }

  void StoreDirect(FarStringHandle handle, const Text& text) {
    stepHandle_ = handle;
    cut_.assign(text, 0, farstr::kMaxTextLength);
    const Text& cut = cut_;
    FarStringHandle argument = handle;
    int16_t noRoom = 7;
    StatusCode status = 7;
    bed_.store.FarStrStore(argument, cut, noRoom, status);
    if (argument != handle) return Fail("a direct store changed the caller's handle");
    // Every issued handle carries a text: a replacement never answers -1 here.
    if (status != 0 || (noRoom != 0 && noRoom != 1)) {
      return Fail("direct store answered status " + std::to_string(status));
    }
    if (noRoom == 0) model_.Set(handle - 1, cut);
    CheckFetch(handle);
  }

  void Fetch(FarStringHandle handle) { CheckFetch(handle); }

  void CheckFetch(FarStringHandle handle) {
    const Text fetched = bed_.store.FarStrFetch(handle);
    const bool issued = handle != 0 && handle <= model_.size();
    const std::string_view expected = issued ? model_[handle - 1] : "";
    if (fetched != expected) {
      Fail("handle " + std::to_string(handle) + " fetched " + std::to_string(fetched.size()) +
           " bytes, expected " + std::to_string(expected.size()));
    }
  }

  // A put takes at most one block from the heap and gives everything else back.
  void CheckHeap(uint32_t heapBefore, int blocksBefore) {
    const FarStrState& state = bed_.store.state();
    const int added = state.blockCount - blocksBefore;
    if (added < 0 || added > 1) return Fail("one put added " + std::to_string(added) + " blocks");
    uint32_t expected = heapBefore;
    if (added == 1 && state.usesExpanded == 0) {
      expected = heapBefore - std::min<uint32_t>(heapBefore, Farstrq::kBlockWithHeader);
    }
    if (bed_.HeapBytes() != expected) Fail("the heap did not get its memory back");
  }

  void CheckOutOfMemory(const RaisedRuntimeError& error) {
    outcome_.outOfMemory = true;
    if (error.errorNumber != 7 || error.message != "Out of memory" || error.module != "FARSTRQ") {
      return Fail("unexpected fatal error " + error.message);
    }
    const FarStrState& state = bed_.store.state();
    const bool dosRefuses = bed_.machine.dosMemory.LargestFreeBlock() < farstr::kBlockParagraphs &&
                            bed_.HeapBytes() < Farstrq::kBlockWithHeader;
    const bool mayFail =
        state.blockCount == farstr::kMaxBlocks ||
        (pending_.handle == 0 && state.lastHandle == farstr::kLastIssuableHandle) ||
        (state.usesExpanded != 0 ? bed_.ems.pages().freePages() < state.blockCount + 1
                                 : dosRefuses);
    if (!mayFail) Fail("Out of memory while memory was left");
    if (bed_.HeapBytes() != pending_.heapBefore) Fail("the heap lost memory to a failed put");
    // Nothing the failed put was given may have reached the store (CheckAll compares the rest).
    if (pending_.handle == 0 && state.lastHandle != lastIssued_) {
      Fail("a failed creation used up a handle");
    }
  }

  // After most steps only the blocks the step can have changed are compared with the model:
  // those whose table entry changed, those that are new, and the one that held the step's
  // handle. A block that only grew while the step stored under no existing handle had a record
  // appended: only the part past what the last check saw is compared. Every 64 steps, and at the
  // end, every block is, from its start, with every text fetched.
  void CheckAll(bool everyText) {
    if (everyText || outcome_.steps % 64 == 0) return CheckEverything(everyText);
    CheckChangedBlocks();
  }

  void CheckEverything(bool everyText) {
    const std::string blocks = bed_.CheckBlocks();
    if (!blocks.empty()) return Fail(blocks);
    if (!bed_.machine.dosMemory.ChainIntact()) return Fail("DOS memory chain damaged");
    const FarStrState& state = bed_.store.state();
    if (state.lastHandle != lastIssued_) return Fail("lastHandle differs from the model");
    // Every record must be the model's text, and every model text a record. The block walk is
    // sound here: CheckBlocks has passed.
    seen_.resize(state.blockCount);
    for (SeenBlock& seen : seen_) seen.Forget();
    blockOf_.assign(model_.size() + 1, kNoBlock);
    seenRecords_ = 0;
    for (uint8_t k = 0; k < state.blockCount; ++k) {
      if (!CompareBlock(k)) return;
    }
    if (seenRecords_ != model_.size()) return Fail("store and model hold different counts");
    // Fetching is a scan over all records before the wanted one: a sample along the way, every
    // text at the end.
    const size_t stride = everyText ? 1 : std::max<size_t>(1, model_.size() / 16);
    for (size_t index = 0; index < model_.size(); index += stride) {
      const FarStringHandle handle = static_cast<FarStringHandle>(index + 1);
      if (bed_.store.FarStrFetch(handle) != model_[index]) {
        return Fail("handle " + std::to_string(handle) + " does not fetch its text");
      }
    }
  }

  void CheckChangedBlocks() {
    const FarStrState& state = bed_.store.state();
    if (state.lastHandle != lastIssued_) return Fail("lastHandle differs from the model");
    if (!bed_.machine.dosMemory.ChainIntact()) return Fail("DOS memory chain damaged");
    if (state.blockCount > farstr::kMaxBlocks) return Fail("blockCount above 128");
    if (state.blockCount < seen_.size()) return Fail("the store lost blocks");
    const bool expanded = state.usesExpanded != 0;
    if (expanded && state.blockCount > 0 &&
        bed_.ems.pages().PagesOf(state.emsHandle) != state.blockCount) {
      return Fail("the EMS handle does not hold exactly one page per block");
    }
    // Every block must still be one the backing holds, each only once.
    locations_.clear();
    for (uint8_t k = 0; k < state.blockCount; ++k) {
      const uint16_t location = state.blocks[k].location;
      if (expanded ? location != k
                   : bed_.machine.dosMemory.BlockParagraphs(location) != farstr::kBlockParagraphs) {
        return Fail("block " + std::to_string(k) + ": location is not a block the backing holds");
      }
      locations_.push_back(location);
    }
    std::sort(locations_.begin(), locations_.end());
    if (std::adjacent_find(locations_.begin(), locations_.end()) != locations_.end()) {
      return Fail("a location used twice");
    }
    blockOf_.resize(model_.size() + 1, kNoBlock);
    const int16_t stepBlock = stepHandle_ != 0 ? blockOf_[stepHandle_] : kNoBlock;
    changed_.clear();
    grown_.clear();
    for (uint8_t k = 0; k < state.blockCount; ++k) {
      const bool known = k < seen_.size();
      if (!known || seen_[k].location != state.blocks[k].location || stepBlock == k) {
        changed_.push_back(k);
      } else if (seen_[k].freeBytes != state.blocks[k].freeBytes) {
        (stepHandle_ == 0 && state.blocks[k].freeBytes < seen_[k].freeBytes ? grown_ : changed_)
            .push_back(k);
      }
    }
    // The records of a changed block are forgotten first, so that one that moved between two
    // changed blocks is not taken for a second copy.
    for (const uint8_t k : changed_) {
      if (k >= seen_.size()) continue;
      for (const FarStringHandle handle : seen_[k].handles) blockOf_[handle] = kNoBlock;
      seenRecords_ -= seen_[k].handles.size();
    }
    seen_.resize(state.blockCount);
    for (const uint8_t k : changed_) {
      seen_[k].Forget();
      if (!CompareBlock(k)) return;
    }
    for (const uint8_t k : grown_) {
      if (!CompareBlock(k, farstr::kBlockBytes - seen_[k].freeBytes)) return;
    }
    if (seenRecords_ != model_.size()) return Fail("store and model hold different counts");
  }

  // Walks block k's records from offset from (0, or the end of what the last check saw), checking
  // the block invariants and each record against the model, and notes what it saw. False after a
  // failure.
  bool CompareBlock(uint8_t k, uint32_t from = 0) {
    const FarStrBlock& entry = bed_.store.state().blocks[k];
    // Built only for a failure: this runs after nearly every step.
    const auto where = [k] { return "block " + std::to_string(k) + ": "; };
    if (entry.freeBytes > farstr::kBlockBytes) {
      Fail(where() + "freeBytes above the block size");
      return false;
    }
    uint32_t used = farstr::kBlockBytes - entry.freeBytes;
    // The view starts at from: record offsets below are relative to it.
    const std::span<const uint8_t> bytes = bed_.BlockView(k, used, from);
    if (bytes.size() != used - from) {
      Fail(where() + "no storage behind the block");
      return false;
    }
    SeenBlock& seen = seen_[k];
    seen.location = entry.location;
    seen.freeBytes = entry.freeBytes;
    const size_t seenBefore = seen.handles.size();
    used -= from;
    uint32_t offset = 0;
    while (offset < used) {
      if (offset + farstr::kRecordHeaderBytes > used) {
        Fail(where() + "record header past used");
        return false;
      }
      const FarStringHandle handle =
          static_cast<FarStringHandle>(bytes[offset] | (bytes[offset + 1] << 8));
      const uint8_t length = bytes[offset + 2];
      if (offset + farstr::kRecordHeaderBytes + length > used) {
        Fail(where() + "record runs past the used part");
        return false;
      }
      if (handle == 0 || handle > model_.size()) {
        Fail(where() + "record of an unknown handle");
        return false;
      }
      if (blockOf_[handle] != kNoBlock) {
        Fail(where() + "handle " + std::to_string(handle) + " stored twice");
        return false;
      }
      const std::string_view text = model_[handle - 1];
      if (text.size() != length ||
          std::memcmp(text.data(), bytes.data() + offset + 3, text.size()) != 0) {
        Fail("handle " + std::to_string(handle) + " holds a wrong text");
        return false;
      }
      blockOf_[handle] = k;
      seen.handles.push_back(handle);
      offset += farstr::kRecordHeaderBytes + length;
    }
    seenRecords_ += seen.handles.size() - seenBefore;
    return true;
  }

  // The put under way, for the checks after a fatal error.
  struct Pending {
    FarStringHandle handle = 0;
    uint32_t heapBefore = 0;
  };

  // What the last check saw of a block.
  struct SeenBlock {
    uint16_t location = 0;
    uint16_t freeBytes = 0;
    std::vector<FarStringHandle> handles;
    // Keeps the list's room: blocks are compared again after nearly every step.
    void Forget() {
      location = 0;
      freeBytes = 0;
      handles.clear();
    }
  };
  static constexpr int16_t kNoBlock = -1;

  FarStrBed bed_;
  const bool batches_;
  const size_t maxSteps_;
  // Creations of the current batch still to come, and the shape of their texts.
  uint8_t batchLeft_ = 0;
  TextShape batchShape_;
  // Buffers kept from step to step: under the sanitizers every allocation is dear.
  Text text_;
  Text cut_;
  std::vector<SeenBlock> seen_;
  // The block in which the last check found each handle's record.
  std::vector<int16_t> blockOf_;
  size_t seenRecords_ = 0;
  // The handle the step stores under (0: a creation or none), and scratch lists of the checks.
  FarStringHandle stepHandle_ = 0;
  std::vector<uint8_t> changed_;
  std::vector<uint8_t> grown_;
  std::vector<uint16_t> locations_;
  // Every issued handle names a text for good.
  ModelTexts model_;
  FarStringHandle lastIssued_ = 0;
  Pending pending_;
  FarStrModelOutcome outcome_;
};

}  // namespace

FarStrModelOutcome RunFarStrModel(const FarStrModelSetup& setup, std::span<const uint8_t> script) {
  Script steps(script);
  ModelRun run(setup);
  return run.Run(steps);
}

FarStrModelOutcome RunFarStrModel(std::span<const uint8_t> script) {
  Script head(script.first(std::min<size_t>(script.size(), 2)));
  const uint8_t backing = head.Byte();
  const uint8_t size = head.Byte();
  FarStrModelSetup setup;
  setup.expanded = (backing & 1) != 0;
  // Small machines reach the memory limit within a short script.
  static constexpr uint16_t kConventionalKiB[] = {640, 256, 192, 160};
  static constexpr uint16_t kExpandedPages[] = {256, 1, 3, 5, 8, 15, 40, 0};
  setup.machine.memory.conventionalKiB = kConventionalKiB[size & 3];
  setup.ems.freePages = kExpandedPages[(size >> 2) & 7];
  setup.batches = true;
  setup.maxSteps = kFuzzMaxSteps;
  return RunFarStrModel(setup, script.subspan(std::min<size_t>(script.size(), 2)));
}

}  // namespace varlisk::testing

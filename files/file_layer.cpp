/*
 * Keeps what the layer's operations share: a critical-error handler registered for the object's
 * lifetime, slot status access and the reused result text.
 */
#include "files/file_layer.h"

#include <algorithm>

namespace varlisk {

FileLayer::FileLayer(Machine& machine, DosFiles& dos) : machine_(machine), dos_(dos) {
  state_.result.reserve(kMaxReadText);
  guardHandler_ = machine_.handlers.Register([this](Registers& registers) {
    // Adding 1 keeps critical error 0 distinct from none: 0 is noted as 1, 2 as 3.
    state_.criticalError = static_cast<uint8_t>((registers.di & 0xFF) + 1);
    registers.set_al(static_cast<uint8_t>(CriticalAction::kIgnore));
  });
}

FileLayer::~FileLayer() {
  // The handler captures this, so it must not outlive the object.
  machine_.handlers.Unregister(guardHandler_);
}

StatusCode FileLayer::FileStatus(FileNumber fileNumber) const {
  // A negative number wraps high, -1 to 65535, so one comparison rejects both ends.
  const auto index = static_cast<uint16_t>(fileNumber);
  if (index >= kFileSlotCount || !state_.slots[index].inUse()) return file_status::kNotOpen;
  return state_.slots[index].status;
}

void FileLayer::FileSetStatus(FileNumber fileNumber, StatusCode status) {
  if (FileSlot* slot = Lookup(fileNumber)) slot->status = status;
}

uint16_t FileLayer::DataSegment() const {
  // The program's data lies in its image, right behind the 256-byte PSP.
  return static_cast<uint16_t>(machine_.dosMemory.programPsp() + 0x10);
}

void FileLayer::SetResult(std::span<const uint8_t> bytes) {
  // Staying within the reserved length keeps assign from allocating.
  const size_t length = std::min(bytes.size(), kMaxReadText);
  state_.result.assign(reinterpret_cast<const char*>(bytes.data()), length);
}

}  // namespace varlisk

#include "files/file_layer.h"

#include <algorithm>

namespace varlisk {

FileLayer::FileLayer(Machine& machine, DosFiles& dos) : machine_(machine), dos_(dos) {
  guardHandler_ = machine_.handlers.Register([this](Registers& registers) {
    state_.criticalError = static_cast<uint8_t>((registers.di & 0xFF) + 1);
    registers.set_al(static_cast<uint8_t>(CriticalAction::kIgnore));
  });
}

FileLayer::~FileLayer() {
  machine_.handlers.Unregister(guardHandler_);
}

FileSlot* FileLayer::Lookup(FileNumber fileNumber) {
  const auto index = static_cast<uint16_t>(fileNumber);
  if (index >= kFileSlotCount) return nullptr;
  FileSlot& slot = state_.slots[index];
  return slot.inUse() ? &slot : nullptr;
}

StatusCode FileLayer::FileStatus(FileNumber fileNumber) const {
  const auto index = static_cast<uint16_t>(fileNumber);
  if (index >= kFileSlotCount || !state_.slots[index].inUse()) return file_status::kNotOpen;
  return state_.slots[index].status;
}

void FileLayer::FileSetStatus(FileNumber fileNumber, StatusCode status) {
  if (FileSlot* slot = Lookup(fileNumber)) slot->status = status;
}

uint16_t FileLayer::Checked(uint16_t dosError) const {
  if (state_.criticalError != 0) {
    return static_cast<uint16_t>(state_.criticalError + file_status::kCriticalErrorBase - 1);
  }
  return dosError;
}

uint16_t FileLayer::DataSegment() const {
  // The program's data lies in its image, right behind the 256-byte PSP.
  return static_cast<uint16_t>(machine_.dosMemory.programPsp() + 0x10);
}

Text FileLayer::resultText() const {
  return Text(reinterpret_cast<const char*>(state_.resultBytes.data()), state_.resultLength);
}

void FileLayer::SetResult(std::span<const uint8_t> bytes) {
  const size_t length = std::min(bytes.size(), state_.resultBytes.size());
  std::copy_n(bytes.begin(), length, state_.resultBytes.begin());
  state_.resultLength = static_cast<uint16_t>(length);
}

}  // namespace varlisk

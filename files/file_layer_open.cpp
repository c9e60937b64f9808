// The slot table's own operations: the handle count, open and close, status, seek and size.

#include "files/file_critical_guard.h"
#include "files/file_layer.h"

namespace varlisk {

namespace {

// Bits of the open mode byte that FileOpen adds to the access code.
constexpr uint8_t kModeAccessMask = 0x03;

}  // namespace

void FileLayer::FileSetHandleCount(int16_t count, StatusCode& status) {
  const DosVersion version = dos_.Version();
  state_.dosVersion = static_cast<uint8_t>(version.major * 16 + version.minor / 16);
  const auto asked = static_cast<uint16_t>(count);
  if (asked <= 15) {
    status = file_status::kSuccess;
    return;
  }
  if (asked > kFileSlotCount || state_.dosVersion < kDos33Version) {
    status = file_status::kNoSlot;
    return;
  }
  // Room for the five standard handles on top, with bit 0 set: always an odd table size.
  const auto entries = static_cast<uint16_t>((asked + 5) | 1);
  status = static_cast<StatusCode>(dos_.SetHandleCount(entries).error);
}

void FileLayer::FileOpen(const Text& name, uint16_t flags, uint16_t bufferSize,
                         FileNumber& fileNumber, StatusCode& status) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  if (name.size() > kMaxFileNameLength) {
    // Cutting the name could open some other file; DOS says the same of a path too long.
    status = file_status::kNameTooLong;
    return;
  }
  SetResult(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  state_.result.push_back('\0');
  const Text dosName = state_.result;

  FileNumber free = -1;
  for (FileNumber n = 0; n < kFileSlotCount; ++n) {
    if (!state_.slots[n].inUse()) {
      free = n;
      break;
    }
  }
  // A create that could not keep the file must not make or cut it, so its slot comes first.
  // Any other open changes nothing: it reports what DOS makes of the name and the access
  // first, and only then the want of a slot.
  if (free < 0 && (flags & FILE_CREATE)) {
    status = file_status::kNoSlot;
    return;
  }

  // Only a reader gets a buffer; a size without FILE_READ leaves the slot unbuffered.
  const uint16_t slotBufferSize = (flags & FILE_READ) ? bufferSize : 0;
  uint16_t bufferSegment = DataSegment();
  if (slotBufferSize != 0) {
    const DosResult<uint16_t> block = machine_.dosMemory.Allocate(BufferParagraphs(slotBufferSize));
    const uint16_t error = Checked(block.error);
    if (error != 0) {
      status = static_cast<StatusCode>(error);
      return;
    }
    bufferSegment = block.value;
  }
  auto fail = [&](uint16_t error) {
    if (slotBufferSize != 0) machine_.dosMemory.Free(bufferSegment);
    status = static_cast<StatusCode>(error);
  };
  // A handle DOS gave although the call counts as failed (a critical error answered ignore):
  // it goes back, or the file would stay open, with deny-write, for the rest of the run.
  auto giveBack = [&](const DosResult<uint16_t>& call) {
    if (call.ok()) dos_.Close(call.value);
  };

  const bool dos3 = state_.dosVersion >= kDos3OpenVersion;
  uint16_t handle = 0;
  bool opened = false;
  if (flags & FILE_CREATE) {
    const DosResult<uint16_t> created = dos_.Create(dosName, 0);
    if (const uint16_t error = Checked(created.error)) {
      giveBack(created);
      return fail(error);
    }
    handle = created.value;
    if (dos3) {
      if (const uint16_t error = Checked(dos_.Close(handle).error)) return fail(error);
    } else {
      // DOS 2 knows no sharing modes: the create call's read-write handle is kept.
      opened = true;
    }
  }
  if (!opened) {
    uint8_t mode = static_cast<uint8_t>(((flags - 1) & kModeAccessMask) | kOpenNoInherit);
    if (dos3) mode |= kOpenDenyWrite;
    const DosResult<uint16_t> open = dos_.Open(dosName, mode);
    if (const uint16_t error = Checked(open.error)) {
      giveBack(open);
      return fail(error);
    }
    handle = open.value;
  }
  if (free < 0) {
    const uint16_t error = Checked(dos_.Close(handle).error);
    return fail(error != 0 ? error : file_status::kNoSlot);
  }

  FileSlot& slot = state_.slots[free];
  slot.handle = handle;
  slot.flags = flags;
  slot.bufferSize = slotBufferSize;
  slot.bufferSegment = bufferSegment;
  slot.bufferIndex = 0;
  slot.bufferedCount = 0;
  slot.crPending = 0;
  slot.status = file_status::kSuccess;
  fileNumber = free;
  status = file_status::kSuccess;
}

StatusCode FileLayer::CloseSlot(FileSlot& slot) {
  const DosResult<uint16_t> closed = dos_.Close(slot.handle);
  // DOS has let go of the handle when the close worked (a critical error answered ignore
  // included) or when it no longer knows the handle; only then may the slot name another file.
  if (closed.ok() || closed.error == dos_error::kInvalidHandle) {
    slot.handle = kFreeSlotHandle;
    if (slot.buffered()) machine_.dosMemory.Free(slot.bufferSegment);
  }
  return static_cast<StatusCode>(Checked(closed.error));
}

StatusCode FileLayer::FileClose(FileNumber fileNumber) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return file_status::kNotOpen;
  return CloseSlot(*slot);
}

void FileLayer::FileCloseAll() {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  // Whether a slot is freed depends on DOS's answer alone, so an error byte that an earlier
  // close set keeps no later slot in use.
  for (FileNumber n = kFileSlotCount - 1; n >= 0; --n) {
    FileSlot& slot = state_.slots[n];
    if (slot.inUse()) CloseSlot(slot);
  }
}

void FileLayer::FileSeek(FileNumber fileNumber, const int32_t& position) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return;
  slot->bufferIndex = 0;
  slot->bufferedCount = 0;
  slot->crPending = 0;
  const auto offset = static_cast<int32_t>(static_cast<uint32_t>(position) - 1u);
  const uint16_t error = Checked(dos_.Seek(slot->handle, offset, kSeekFromStart).error);
  if (error != 0) Record(*slot, error);
}

int32_t FileLayer::FileSize(FileNumber fileNumber) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return 0;
  const DosResult<uint32_t> kept = dos_.Seek(slot->handle, 0, kSeekFromCurrent);
  if (const uint16_t error = Checked(kept.error)) return Failed(*slot, error, 0);
  const DosResult<uint32_t> end = dos_.Seek(slot->handle, 0, kSeekFromEnd);
  if (const uint16_t error = Checked(end.error)) return Failed(*slot, error, 0);
  const DosResult<uint32_t> back =
      dos_.Seek(slot->handle, static_cast<int32_t>(kept.value), kSeekFromStart);
  if (const uint16_t error = Checked(back.error)) return Failed(*slot, error, 0);
  return static_cast<int32_t>(end.value);
}

}  // namespace varlisk

// Reading, writing, position and commit on an open slot.

#include <algorithm>
#include <cstring>

#include "files/file_critical_guard.h"
#include "files/file_layer.h"

namespace varlisk {

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kLineEnd[] = {kCarriageReturn, kLineFeed};

std::span<const uint8_t> BytesOf(const Text& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

uint16_t FileLayer::WriteBytes(FileSlot& slot, std::span<const uint8_t> bytes) {
  const DosResult<uint16_t> written = dos_.Write(slot.handle, bytes);
  if (const uint16_t error = Checked(written.error)) return error;
  if (written.value < bytes.size()) return file_status::kShortWrite;
  return 0;
}

void FileLayer::WriteTextLine(FileNumber fileNumber, const Text& text, bool lineEnd) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return;
  if (slot->buffered()) return Record(*slot, file_status::kWrongMode);
  if (text.empty()) return Record(*slot, file_status::kSuccess);
  // A text longer than one DOS write can carry comes out short, and is recorded so.
  if (const uint16_t error = WriteBytes(*slot, BytesOf(text))) return Record(*slot, error);
  if (lineEnd) {
    if (const uint16_t error = WriteBytes(*slot, kLineEnd)) return Record(*slot, error);
  }
  Record(*slot, file_status::kSuccess);
}

void FileLayer::FileWriteLine(FileNumber fileNumber, const Text& text) {
  WriteTextLine(fileNumber, text, true);
}

void FileLayer::FileWriteText(FileNumber fileNumber, const Text& text) {
  WriteTextLine(fileNumber, text, false);
}

uint16_t FileLayer::FileWriteBlock(FileNumber fileNumber, uint16_t segment, uint16_t offset,
                                   uint16_t count) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return file_status::kNotOpen;
  // A DOS write of 0 bytes would cut or extend the file at the pointer.
  if (count == 0) return 0;
  if (slot->buffered()) {
    return Failed(*slot, file_status::kWrongMode);
  }
  const DosResult<uint16_t> written = dos_.Write(slot->handle, FarPtr{offset, segment}, count);
  if (const uint16_t error = Checked(written.error)) {
    return Failed(*slot, error);
  }
  return written.value;
}

uint16_t FileLayer::Refill(FileSlot& slot) {
  slot.bufferIndex = 0;
  slot.bufferedCount = 0;
  const DosResult<uint16_t> read =
      dos_.Read(slot.handle, FarPtr{0, slot.bufferSegment}, slot.bufferSize);
  if (const uint16_t error = Checked(read.error)) return error;
  slot.bufferedCount = read.value;
  return 0;
}

// Moves the bytes in runs: a run ends where the buffer, the request or (in text mode) a CR
// does, so the rules are applied to whole runs instead of byte by byte. The outcome is the same.
// Runs are looked at where they lie in the machine's memory, with no copy on the way.
template <class Store>
FileLayer::Transfer FileLayer::BufferedTransfer(FileSlot& slot, uint16_t requested, Store store) {
  Transfer transfer;
  const bool text = (slot.flags & FILE_TEXT) != 0;
  const uint32_t buffer = FarPtr{0, slot.bufferSegment}.Linear();
  Memory& memory = machine_.memory;
  while (requested > 0) {
    if (slot.bufferedCount == 0) {
      if ((transfer.error = Refill(slot)) != 0) return transfer;
      if (slot.bufferedCount == 0) break;  // the end of the file
    }
    if (text && slot.crPending) {
      slot.crPending = 0;
      if (memory.Read8(buffer + slot.bufferIndex) == kLineFeed) {
        ++slot.bufferIndex;
        --slot.bufferedCount;
        break;  // CR LF: the line is complete
      }
      // A CR not followed by LF is data; the byte after it is looked at again.
      store(transfer.stored++, &kCarriageReturn, 1);
      --requested;
      continue;
    }
    // A buffer that crosses a bank boundary is seen in two runs.
    const std::span<const uint8_t> run =
        memory.View(buffer + slot.bufferIndex, std::min(requested, slot.bufferedCount));
    auto length = static_cast<uint16_t>(run.size());
    bool lineEnd = false;
    if (text) {
      const void* cr = std::memchr(run.data(), kCarriageReturn, length);
      if (cr != nullptr) {
        length = static_cast<uint16_t>(static_cast<const uint8_t*>(cr) - run.data());
        // The common case, a CR with its LF right behind it in the buffer, ends the line here
        // with the same outcome as taking the CR and looking at the LF in a later round.
        lineEnd = length + 1u < slot.bufferedCount &&
                  memory.Read8(buffer + slot.bufferIndex + length + 1u) == kLineFeed;
      }
    }
    if (lineEnd) {
      store(transfer.stored, run.data(), length);
      transfer.stored = static_cast<uint16_t>(transfer.stored + length);
      slot.bufferIndex = static_cast<uint16_t>(slot.bufferIndex + length + 2u);
      slot.bufferedCount = static_cast<uint16_t>(slot.bufferedCount - length - 2u);
      break;
    }
    if (length == 0) {
      // A CR: taken, not stored, and the count still requested stays.
      ++slot.bufferIndex;
      --slot.bufferedCount;
      slot.crPending = 1;
      continue;
    }
    store(transfer.stored, run.data(), length);
    transfer.stored = static_cast<uint16_t>(transfer.stored + length);
    slot.bufferIndex = static_cast<uint16_t>(slot.bufferIndex + length);
    slot.bufferedCount = static_cast<uint16_t>(slot.bufferedCount - length);
    requested = static_cast<uint16_t>(requested - length);
  }
  return transfer;
}

uint16_t FileLayer::FileReadBlock(FileNumber fileNumber, uint16_t segment, uint16_t offset,
                                  uint16_t count) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return file_status::kNotOpen;
  if (count == 0) return 0;
  if (slot->buffered()) {
    Memory& memory = machine_.memory;
    const Transfer transfer =
        BufferedTransfer(*slot, count, [&](uint16_t at, const uint8_t* bytes, uint16_t length) {
          // The block's offset wraps within its segment, as the processor's would.
          for (uint16_t i = 0; i < length; ++i) {
            memory.Write8(FarPtr{static_cast<uint16_t>(offset + at + i), segment}, bytes[i]);
          }
        });
    if (transfer.error != 0) {
      return Failed(*slot, transfer.error);
    }
    return transfer.stored;
  }
  if (slot->flags & FILE_TEXT) {
    return Failed(*slot, file_status::kWrongMode);
  }
  const DosResult<uint16_t> read = dos_.Read(slot->handle, FarPtr{offset, segment}, count);
  if (const uint16_t error = Checked(read.error)) {
    return Failed(*slot, error);
  }
  return read.value;
}

const Text& FileLayer::FileReadText(FileNumber fileNumber, uint16_t count) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  Text& result = state_.result;
  result.clear();
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return result;
  // The result text holds 255 bytes; a larger count reads no more than fit.
  const auto requested = static_cast<uint16_t>(std::min<size_t>(count, kMaxReadText));
  if (slot->buffered()) {
    const Transfer transfer = BufferedTransfer(
        *slot, requested,
        [&](uint16_t, const uint8_t* bytes, uint16_t length) { AddToResult(bytes, length); });
    if (transfer.error != 0) return FailedText(*slot, transfer.error);
    return result;
  }
  if (slot->flags & FILE_TEXT) {
    return FailedText(*slot, file_status::kWrongMode);
  }
  if (requested == 0) return result;
  result.resize(requested);
  const DosResult<uint16_t> read = dos_.Read(
      slot->handle, std::span<uint8_t>(reinterpret_cast<uint8_t*>(result.data()), requested));
  if (const uint16_t error = Checked(read.error)) return FailedText(*slot, error);
  result.resize(read.value);
  return result;
}

const Text& FileLayer::FileReadLine(FileNumber fileNumber) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  Text& result = state_.result;
  result.clear();
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return result;
  if (!slot->buffered() || !(slot->flags & FILE_TEXT)) {
    return FailedText(*slot, file_status::kWrongMode);
  }
  const Transfer transfer = BufferedTransfer(
      *slot, kMaxReadText,
      [&](uint16_t, const uint8_t* bytes, uint16_t length) { AddToResult(bytes, length); });
  if (transfer.error != 0) return FailedText(*slot, transfer.error);
  return result;
}

int32_t FileLayer::FilePosition(FileNumber fileNumber) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return 1;
  const DosResult<uint32_t> pointer = dos_.Seek(slot->handle, 0, kSeekFromCurrent);
  if (const uint16_t error = Checked(pointer.error)) return Failed(*slot, error, 1);
  // DOS's pointer runs ahead of the caller by what the buffer still holds.
  const uint32_t ahead = slot->buffered() ? slot->bufferedCount : 0;
  return static_cast<int32_t>(pointer.value - ahead + 1);
}

void FileLayer::FileCommit(FileNumber fileNumber) {
  FileCriticalGuard guard(machine_.memory, state_, guardHandler_);
  FileSlot* slot = Lookup(fileNumber);
  if (slot == nullptr) return;
  if (state_.dosVersion >= kDos33Version) {
    if (const uint16_t error = Checked(dos_.Commit(slot->handle).error)) Record(*slot, error);
    return;
  }
  // Closing a duplicate makes older DOS versions flush the file while the slot's handle stays.
  const DosResult<uint16_t> copy = dos_.Duplicate(slot->handle);
  if (const uint16_t error = Checked(copy.error)) {
    // DOS made the copy although the call counts as failed: it must not stay open.
    if (copy.ok()) dos_.Close(copy.value);
    return Record(*slot, error);
  }
  if (const uint16_t error = Checked(dos_.Close(copy.value).error)) Record(*slot, error);
}

}  // namespace varlisk

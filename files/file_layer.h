#pragma once
// The buffered file layer: 50 numbered slots over DOS file handles, opened with a flag word and
// a buffer size. A slot opened for reading may own a read buffer in DOS memory; writing is never
// buffered. Failures never stop the program: they are status codes, written to an out-parameter
// by the open calls and recorded in the slot by every other operation on an open file.
//
// Every operation except FileSetHandleCount, FileStatus and FileSetStatus runs inside the
// critical-error guard, so that DOS's critical errors come back as status 19 to 31 instead of
// reaching the user. Positions count from 1: position 1 is the first byte of the file.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "files/file_slot.h"
#include "platform/core/types.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/machine.h"

namespace varlisk {

// The layer's one state record.
struct FileLayerState {
  std::array<FileSlot, kFileSlotCount> slots{};
  // (major × 16 + minor ÷ 16) mod 256 from DOS's version; 0 until FileSetHandleCount.
  uint8_t dosVersion = 0;
  // The result text: the name handed to DOS, and what the text-returning calls give. At most
  // kMaxReadText bytes; its room is taken once, so that no call allocates for it.
  Text result;
  // The guard's error byte: DOS's critical-error number + 1, 0 while none happened.
  uint8_t criticalError = 0;
  FarPtr savedCriticalVector;
};

// The DOS version byte at or above which FileOpen creates, closes and opens with deny-write.
inline constexpr uint8_t kDos3OpenVersion = 0x30;
// ... at or above which the handle table can grow and files are committed with function 68h.
inline constexpr uint8_t kDos33Version = 0x33;
// The longest name the result text holds, with the NUL behind it.
inline constexpr size_t kMaxFileNameLength = 254;
inline constexpr size_t kMaxReadText = 255;

class FileLayer {
 public:
  FileLayer(Machine& machine, DosFiles& dos);
  ~FileLayer();
  FileLayer(const FileLayer&) = delete;
  FileLayer& operator=(const FileLayer&) = delete;

  void FileSetHandleCount(int16_t count, StatusCode& status);
  void FileOpen(const Text& name, uint16_t flags, uint16_t bufferSize, FileNumber& fileNumber,
                StatusCode& status);
  // What became of the close: 0, the DOS error, or 19 to 31 for a critical error that DOS was
  // told to ignore (the slot is free then: DOS let go of the handle); 6 for a number that
  // names no open file. Callers that do not care may drop it.
  StatusCode FileClose(FileNumber fileNumber);
  void FileCloseAll();
  StatusCode FileStatus(FileNumber fileNumber) const;
  void FileSetStatus(FileNumber fileNumber, StatusCode status);
  void FileSeek(FileNumber fileNumber, const int32_t& position);
  // 0 for a number that names no open file, and after a failure.
  int32_t FileSize(FileNumber fileNumber);

  void FileWriteLine(FileNumber fileNumber, const Text& text);
  void FileWriteText(FileNumber fileNumber, const Text& text);
  uint16_t FileWriteBlock(FileNumber fileNumber, uint16_t segment, uint16_t offset, uint16_t count);
  uint16_t FileReadBlock(FileNumber fileNumber, uint16_t segment, uint16_t offset, uint16_t count);
  // The two reads give the result text itself, which the layer's next text-returning call
  // overwrites (as it does the result area); a caller keeps a copy. A count above 255 reads
  // 255 bytes.
  const Text& FileReadText(FileNumber fileNumber, uint16_t count);
  const Text& FileReadLine(FileNumber fileNumber);
  int32_t FilePosition(FileNumber fileNumber);
  void FileCommit(FileNumber fileNumber);

  Text FileDateText(FileNumber fileNumber);
  Text FileTimeText(FileNumber fileNumber);
  // A text shorter than ten (eight) characters is refused with status 1.
  void FileSetDate(FileNumber fileNumber, const Text& date);
  void FileSetTime(FileNumber fileNumber, const Text& time);

  const FileLayerState& state() const { return state_; }
  const FileSlot& slot(FileNumber fileNumber) const { return state_.slots.at(fileNumber); }
  const Text& resultText() const { return state_.result; }
  DosFiles& dos() { return dos_; }
  Machine& machine() { return machine_; }

 private:
  struct Transfer {
    uint16_t error = 0;
    uint16_t stored = 0;
  };

  FileSlot* Lookup(FileNumber fileNumber) {
    const auto index = static_cast<uint16_t>(fileNumber);
    if (index >= kFileSlotCount) return nullptr;
    FileSlot& slot = state_.slots[index];
    return slot.inUse() ? &slot : nullptr;
  }
  // DOS's outcome of a call, unless the guard saw a critical error during the operation.
  uint16_t Checked(uint16_t dosError) const {
    if (state_.criticalError != 0) {
      return static_cast<uint16_t>(state_.criticalError + file_status::kCriticalErrorBase - 1);
    }
    return dosError;
  }
  void Record(FileSlot& slot, uint16_t code) { slot.status = static_cast<StatusCode>(code); }
  // A failure recorded in the slot, and what the call returns with it: the code itself, the
  // value given, or the empty result text.
  uint16_t Failed(FileSlot& slot, uint16_t code) {
    Record(slot, code);
    return code;
  }
  int32_t Failed(FileSlot& slot, uint16_t code, int32_t returned) {
    Record(slot, code);
    return returned;
  }
  const Text& FailedText(FileSlot& slot, uint16_t code) {
    Record(slot, code);
    state_.result.clear();
    return state_.result;
  }
  uint16_t DataSegment() const;
  // Closes the slot's DOS handle and frees the slot once DOS has let go of the handle; what
  // became of the close.
  StatusCode CloseSlot(FileSlot& slot);

  template <class Store>
  Transfer BufferedTransfer(FileSlot& slot, uint16_t requested, Store store);
  uint16_t Refill(FileSlot& slot);
  // Writes the bytes with one DOS call; the code to record, or 0.
  uint16_t WriteBytes(FileSlot& slot, std::span<const uint8_t> bytes);
  void WriteTextLine(FileNumber fileNumber, const Text& text, bool lineEnd);
  void SetResult(std::span<const uint8_t> bytes);
  // Appends to the result text, for the buffered transfer.
  void AddToResult(const uint8_t* bytes, uint16_t length) {
    state_.result.append(reinterpret_cast<const char*>(bytes), length);
  }
  DosResult<DosFileStamp> GetStamp(FileSlot& slot);
  void SetStamp(FileSlot& slot, const DosFileStamp& stamp);
  // The stamp DOS keeps for an open file, with the result text emptied; nothing when the file is
  // not open or DOS gives none (recorded in the slot).
  std::optional<DosFileStamp> StampOf(FileNumber fileNumber);
  // Sets an open file's date or time from a text of at least textLength characters: the stamp
  // DOS keeps is read, changed from the text and written back.
  using StampChange = void (*)(const Text& text, DosFileStamp& stamp);
  void ChangeStamp(FileNumber fileNumber, const Text& text, size_t textLength, StampChange change);

  Machine& machine_;
  DosFiles& dos_;
  FileLayerState state_;
  FarPtr guardHandler_;
};

}  // namespace varlisk

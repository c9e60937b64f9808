#pragma once
// FILEQ: the file layer in the launcher's calling convention, every argument by reference. It
// turns mode letters into the flag word, hands heap memory to DOS around the calls that make
// DOS allocate (a read buffer, a larger handle table) and takes it back afterwards, and adds the
// end-of-file test and the date and time stamps from partial texts.

#include <cstdint>

#include "files/file_layer.h"
#include "platform/core/types.h"
#include "platform/dos/dos_files.h"

namespace varlisk {

// What OpenFile hands back to DOS besides the buffer: room for DOS's own bookkeeping.
inline constexpr int32_t kOpenHeapMargin = 32;
// What SetHandleCount hands back to DOS per handle asked for.
inline constexpr int32_t kHeapPerHandle = 10;
// The buffer of a text file opened for reading with no size given.
inline constexpr uint16_t kDefaultTextBuffer = 512;

// The flag word and buffer size that mode letters and a caller's size stand for.
struct OpenRequest {
  uint16_t flags = 0;
  uint16_t bufferSize = 0;
  bool append = false;
};
// Upper-cases the letters; R, W, C, T and A count wherever they stand, once each; anything
// else is ignored. Refused (nothing) when the size is negative, or when W comes with a buffer
// size above 0 or with both R and T.
bool TranslateModeLetters(const Text& mode, int16_t bufferSize, OpenRequest& request);

class Fileq {
 public:
  Fileq(FileLayer& layer, Machine& machine, DosFiles& dos)
      : layer_(layer), machine_(machine), dos_(dos) {}

  void SetHandleCount(int16_t& count, StatusCode& status);
  // Acts only when status holds 0 on entry; a refusal sets 1 and opens nothing.
  void OpenFile(const Text& name, const Text& mode, int16_t& bufferSize, FileNumber& fileNumber,
                StatusCode& status);
  // What became of the close, as FileClose tells it.
  StatusCode CloseFile(FileNumber& fileNumber);
  void CloseAllFiles();
  // -1 when the position is past the size; a reader with bytes still in its buffer is not at
  // the end.
  int16_t AtEndOfFile(FileNumber& fileNumber);

  // A text of exactly ten (eight) characters goes to FileSetDate (FileSetTime) unchanged;
  // otherwise the parts given are taken from it and the rest from today's date (the time now),
  // and the caller's text keeps what is left after the month and day (hour and minute). A
  // number too large for 16 bits counts as 32767 (one too small as -32768).
  void StampFileDate(FileNumber& fileNumber, Text& date);
  void StampFileTime(FileNumber& fileNumber, Text& time);
  // The number's decimal digits without a sign, cut or zero-filled to width; empty for a
  // negative width. The text is the module's and the next call overwrites it.
  const Text& ZeroPad(int16_t& number, int16_t& width);
  // Moves the leading digits of source to digits, then drops one more character.
  void TakeDigits(Text& source, Text& digits);

  FileLayer& layer() { return layer_; }

 private:
  FileLayer& layer_;
  Machine& machine_;
  DosFiles& dos_;
  Text zeroPadded_;
};

}  // namespace varlisk

#pragma once
// A slot of the buffered file layer, its flag word and the status codes the layer records.

#include <cstdint>

#include "platform/core/types.h"

namespace varlisk {

inline constexpr int kFileSlotCount = 50;
inline constexpr uint16_t kFreeSlotHandle = 0xFFFF;

// The flag word given to FileOpen; the other bits are kept in the slot and mean nothing.
inline constexpr uint16_t FILE_READ = 1;    // read access; with a buffer size, a read buffer
inline constexpr uint16_t FILE_WRITE = 2;   // write access
inline constexpr uint16_t FILE_CREATE = 4;  // create the file, or cut it to 0 bytes, first
inline constexpr uint16_t FILE_TEXT = 8;    // buffered reading ends a line at CR LF

// Status codes. Any other code is the error of the DOS function that failed.
namespace file_status {
inline constexpr StatusCode kSuccess = 0;
// The operation does not fit the way the file was opened, or OpenFile refused its arguments.
inline constexpr StatusCode kWrongMode = 1;
// A name too long for the result text; DOS's own answer to a path it cannot take.
inline constexpr StatusCode kNameTooLong = 3;
// No free slot, more than 50 files asked for, or a DOS too old to enlarge its handle table.
inline constexpr StatusCode kNoSlot = 4;
inline constexpr StatusCode kNotOpen = 6;
// Fewer bytes written than asked; also DOS's "not enough memory" for a read buffer.
inline constexpr StatusCode kShortWrite = 8;
// 19 + DOS's critical-error number: 19 write-protected disk ... 31 general failure.
inline constexpr StatusCode kCriticalErrorBase = 19;
}  // namespace file_status

struct FileSlot {
  uint16_t handle = kFreeSlotHandle;  // DOS file handle; 0xFFFF marks a free slot
  uint16_t flags = 0;                 // the flag word given to FileOpen, kept whole
  uint16_t bufferSize = 0;            // bytes in the read buffer; 0: unbuffered
  uint16_t bufferSegment = 0;         // the buffer's DOS block, or the program's data segment
  uint16_t bufferIndex = 0;           // offset in the buffer of the next byte to hand out
  uint16_t bufferedCount = 0;         // bytes in the buffer not yet handed out
  StatusCode status = 0;              // the file's recorded status
  uint8_t crPending = 0;              // text reading took a CR and has not looked past it

  bool inUse() const { return handle != kFreeSlotHandle; }
  bool buffered() const { return bufferSize != 0; }
};

}  // namespace varlisk

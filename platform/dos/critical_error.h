#pragma once
// DOS's critical errors: a device request that fails (a write-protected disk, a drive that is
// not ready) is handed to the program's interrupt 24h handler, whose action code in AL decides
// what DOS does next. The handler learns what failed from AH (flags) and DI (the error number).

#include <cstdint>

#include "platform/core/cpu.h"
#include "platform/core/types.h"

namespace varlisk {

inline constexpr uint8_t kCriticalErrorVector = 0x24;

// DOS's critical-error numbers, passed in the low byte of DI.
namespace critical_error {
inline constexpr uint8_t kWriteProtected = 0x00;
inline constexpr uint8_t kUnknownUnit = 0x01;
inline constexpr uint8_t kDriveNotReady = 0x02;
inline constexpr uint8_t kUnknownCommand = 0x03;
inline constexpr uint8_t kDataError = 0x04;
inline constexpr uint8_t kBadRequestLength = 0x05;
inline constexpr uint8_t kSeekError = 0x06;
inline constexpr uint8_t kUnknownMedia = 0x07;
inline constexpr uint8_t kSectorNotFound = 0x08;
inline constexpr uint8_t kPrinterOutOfPaper = 0x09;
inline constexpr uint8_t kWriteFault = 0x0A;
inline constexpr uint8_t kReadFault = 0x0B;
inline constexpr uint8_t kGeneralFailure = 0x0C;
}  // namespace critical_error

// Bits of AH when DOS calls the handler.
inline constexpr uint8_t kCriticalWriteOperation = 0x01;  // the failed request was a write
inline constexpr uint8_t kCriticalAreaDirectory = 0x04;   // area bits 1-2 = 2: directory
inline constexpr uint8_t kCriticalAreaData = 0x06;        // area bits 1-2 = 3: file data
inline constexpr uint8_t kCriticalFailAllowed = 0x08;     // DOS 3.10 on: "fail" may be answered
inline constexpr uint8_t kCriticalRetryAllowed = 0x10;
inline constexpr uint8_t kCriticalIgnoreAllowed = 0x20;
inline constexpr uint8_t kCriticalCharacterDevice = 0x80;  // clear: a disk error

// The drive number in AL: every file of this machine lies on drive C.
inline constexpr uint8_t kCriticalDriveC = 2;

// The handler's answer in AL.
enum class CriticalAction : uint8_t {
  kIgnore = 0,  // carry on as if the request had worked
  kRetry = 1,   // make the request again
  kAbort = 2,   // end the program
  kFail = 3,    // the DOS call fails with error 83
};

// What the failed request was, for AH.
struct CriticalErrorRequest {
  bool write = false;
  bool dataArea = true;  // file data; otherwise the directory
  bool ignoreAllowed = true;
};

// Calls the handler through the interrupt 24h vector and returns its answer. The allowed-action
// bits exist from DOS 3.10 on; older versions leave them clear. An answer above 3 counts as fail.
CriticalAction RaiseCriticalError(Cpu& cpu, uint8_t errorNumber,
                                  const CriticalErrorRequest& request, bool allowedBitsKnown);

// The exit code of a program that its handler aborted.
inline constexpr int kCriticalAbortExitCode = 2;

}  // namespace varlisk

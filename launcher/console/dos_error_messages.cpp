/*
 * Turns numeric failure codes into the short texts that failure reports carry. A write status is
 * checked for a short write first and otherwise takes the same path as a plain DOS error.
 */
#include "launcher/console/dos_error_messages.h"

namespace varlisk {
namespace {

// DOS error codes beyond the ones the machine's services share.
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kWriteProtected = 19;
constexpr uint16_t kDriveNotReady = 21;
constexpr uint16_t kGeneralFailure = 31;
constexpr uint16_t kLockViolation = 33;
// The file layer's status for fewer bytes written than asked.
constexpr StatusCode kShortWrite = 8;

}  // namespace

Text MessageForDosError(uint16_t dosError) {
  switch (dosError) {
    case dos_error::kInvalidFunction:
      return "Illegal function call";
    case dos_error::kFileNotFound:
      return "File not found";
    case dos_error::kPathNotFound:
      return "Path not found";
    case dos_error::kTooManyOpenFiles:
      return "Too many files";
    case dos_error::kAccessDenied:
      return "Permission denied";
    case dos_error::kInvalidHandle:
      return "Bad file name or number";
    case dos_error::kNotEnoughMemory:
      return "Out of memory";
    case dos_error::kInvalidAccessCode:
      return "Illegal function call";
    case kInvalidDrive:
      return "Path not found";
    case kWriteProtected:
      return "Permission denied";
    case kDriveNotReady:
      return "Disk not ready";
    case dos_error::kSharingViolation:
    case kLockViolation:
      return "Permission denied";
    case kGeneralFailure:
    case dos_error::kFailOnCriticalError:
      return "Device I/O error";
    // A code without a case of its own still gets a text, so a report never goes out with an empty
    // message.
    default:
      return "Device I/O error";
  }
}

Text MessageForWriteStatus(StatusCode status) {
  // This must come before the table: DOS itself uses 8 for insufficient memory, so a full disk
  // would otherwise be reported as "Out of memory".
  if (status == kShortWrite) return "Disk full";
  return MessageForDosError(static_cast<uint16_t>(status));
}

}  // namespace varlisk

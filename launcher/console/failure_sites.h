#pragma once
// Where in the launcher's module a failure report comes from. The location is a far address in
// the program's code: the code segment (just above the PSP) and one offset per site, so that two
// reports from different places never look alike.

#include <cstdint>

#include "platform/dos/machine.h"
#include "platform/dos/runtime_error.h"

namespace varlisk {

inline constexpr const char* kLauncherModule = "VARLISK";

namespace failure_site {
inline constexpr uint16_t kSettingsOpen = 0x0046;
inline constexpr uint16_t kSettingsRead = 0x0071;
inline constexpr uint16_t kBatchFileOpen = 0x0A8E;
inline constexpr uint16_t kBatchFileWrite = 0x0AC3;
inline constexpr uint16_t kBatchFileClose = 0x0AD9;
inline constexpr uint16_t kCommandTooLong = 0x0D2A;
inline constexpr uint16_t kInterpreterNoMemory = 0x0D5E;
inline constexpr uint16_t kInterpreterNotStarted = 0x0D63;
inline constexpr uint16_t kReadKeyPastEnd = 0x0E12;
inline constexpr uint16_t kReadLinePastEnd = 0x0E4F;
}  // namespace failure_site

// The program's code segment follows its PSP, which takes 256 bytes.
inline FailureLocation LauncherLocation(const Machine& machine, uint16_t siteOffset) {
  constexpr uint16_t kPspParagraphs = 0x10;
  return FailureLocation{static_cast<uint16_t>(machine.dosMemory.programPsp() + kPspParagraphs),
                         siteOffset};
}

}  // namespace varlisk

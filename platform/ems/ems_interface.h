#pragma once
// The expanded-memory manager's program interface, as the manager serves it and its callers use
// it: software interrupt 67h, the function in AH, the answer in AH (0 is success), and the
// device header whose name identifies an installed manager.

#include <cstdint>

namespace varlisk::ems {

inline constexpr uint8_t kVector = 0x67;
// Function numbers, passed in AH.
inline constexpr uint8_t kGetStatus = 0x40;
inline constexpr uint8_t kGetPageFrame = 0x41;
inline constexpr uint8_t kAllocatePages = 0x43;
inline constexpr uint8_t kMapHandlePage = 0x44;
inline constexpr uint8_t kDeallocatePages = 0x45;
// The answer that means success.
inline constexpr uint8_t kOk = 0x00;
// The device header: next-driver link, attribute word, entry points, then the 8-byte name.
inline constexpr uint16_t kHeaderNameOffset = 10;

}  // namespace varlisk::ems

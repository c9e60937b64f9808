#pragma once
// The text attribute byte for a colour pair: background (AND 7) in bits 4-6, the foreground's low
// four bits in bits 0-3, and bit 7 (blink) for a foreground of 16 or more.

#include <cstdint>

namespace varlisk {

inline constexpr uint8_t kBlinkAttribute = 0x80;

constexpr uint8_t TextAttribute(int16_t foreground, int16_t background) {
  return static_cast<uint8_t>(((background & 7) << 4) | (foreground & 15) |
                              (foreground >= 16 ? kBlinkAttribute : 0));
}

}  // namespace varlisk

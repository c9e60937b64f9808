#pragma once
// The BIOS data area at 0040:0000, the part the video, keyboard and timer services keep there.
// It lives in the machine's memory, so what a program reads there is what the BIOS uses.

#include <cstdint>

namespace varlisk::bios_data {

inline constexpr uint32_t kBase = 0x400;

inline constexpr uint16_t kEquipment = 0x10;       // word; bits 4-5: initial video mode
inline constexpr uint16_t kKeyboardHead = 0x1A;    // word: offset of the next key to take
inline constexpr uint16_t kKeyboardTail = 0x1C;    // word: offset where the next key goes
inline constexpr uint16_t kKeyboardBuffer = 0x1E;  // 16 words: ASCII low, scan code high
inline constexpr uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;            // byte
inline constexpr uint16_t kVideoColumns = 0x4A;         // word
inline constexpr uint16_t kVideoPageSize = 0x4C;        // word, bytes
inline constexpr uint16_t kVideoPageOffset = 0x4E;      // word: start of the active page
inline constexpr uint16_t kCursorPositions = 0x50;      // 8 words: column low, row high
inline constexpr uint16_t kCursorShape = 0x60;          // word: end line low, start line high
inline constexpr uint16_t kActivePage = 0x62;           // byte
inline constexpr uint16_t kCrtcPort = 0x63;             // word: 3D4h colour, 3B4h monochrome
inline constexpr uint16_t kModeSelect = 0x65;           // byte: last value of the mode register
inline constexpr uint16_t kTickCount = 0x6C;            // dword: timer ticks
inline constexpr uint16_t kTickRollover = 0x70;         // byte: the count passed midnight
inline constexpr uint16_t kKeyboardBufferStart = 0x80;  // word: offset of the buffer's start
inline constexpr uint16_t kKeyboardBufferStop = 0x82;   // word: offset just past its end

inline constexpr uint32_t Address(uint16_t offset) {
  return kBase + offset;
}

}  // namespace varlisk::bios_data

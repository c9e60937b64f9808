#pragma once
// The two CRCs of ZMODEM, a byte at a time as frames are read. CRC-16: polynomial 0x1021 from 0;
// run on over the two CRC bytes sent it comes out 0. CRC-32: the reflected IEEE polynomial from
// all ones; run on over the four CRC bytes sent (low byte first) it comes out 0xDEBB20E3.

#include <array>
#include <cstdint>

namespace varlisk::jmodem {

inline constexpr uint32_t kCrc32Residue = 0xDEBB20E3u;

inline constexpr std::array<uint16_t, 256> kCrc16Table = [] {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
    table[i] = crc;
  }
  return table;
}();

inline uint16_t Crc16Step(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(kCrc16Table[(crc >> 8) ^ byte] ^ (crc << 8));
}

inline constexpr std::array<uint32_t, 256> kCrc32Table = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    table[i] = crc;
  }
  return table;
}();

inline uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
  return kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace varlisk::jmodem

#pragma once
// What reading a ZMODEM header takes on both sides of a session: its hex digits and its CRC-16
// (polynomial 0x1021, from 0; run on over the two CRC bytes it sent, it comes out 0).

#include <cstdint>
#include <string_view>

namespace varlisk::jmodem {

// A lower-case hex digit's value, -1 for any other byte: ZMODEM's hex headers use no other.
inline int HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline uint16_t Crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

}  // namespace varlisk::jmodem

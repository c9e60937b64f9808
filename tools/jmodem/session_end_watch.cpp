#include "tools/jmodem/session_end_watch.h"

#include <algorithm>
#include <cstdint>

namespace varlisk::jmodem {

namespace {

// ZPAD ZPAD ZDLE ZHEX, then the frame type ZFIN.
constexpr std::string_view kZfinStart =
    "**\x18"
    "B08";
// Type, four flag bytes and two CRC bytes, each as two hex digits.
constexpr size_t kHexDigits = 14;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// CRC-16 as ZMODEM's headers carry it: polynomial 0x1021, from 0, over type and flags; run on
// over the two CRC bytes it comes out 0.
uint16_t Crc16(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

bool IsSoundHeader(std::string_view digits) {
  uint8_t bytes[kHexDigits / 2];
  for (size_t i = 0; i < kHexDigits / 2; ++i) {
    const int high = HexValue(digits[2 * i]);
    const int low = HexValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return Crc16(bytes, sizeof bytes) == 0;
}

}  // namespace

bool SessionEndWatch::Feed(std::string_view bytes) {
  if (seen_) return true;
  std::string text = tail_;
  text.append(bytes);
  const size_t headerLength = kZfinStart.size() - 2 + kHexDigits;  // "**\x18B" + digits
  size_t at = 0;
  while ((at = text.find(kZfinStart, at)) != std::string::npos) {
    if (text.size() - at < headerLength) break;
    if (IsSoundHeader(std::string_view(text).substr(at + kZfinStart.size() - 2, kHexDigits))) {
      seen_ = true;
      tail_.clear();
      return true;
    }
    ++at;
  }
  const size_t keep = std::min(text.size(), headerLength - 1);
  tail_ = text.substr(text.size() - keep);
  return false;
}

}  // namespace varlisk::jmodem

#include "tools/jmodem/session_end_watch.h"

#include <algorithm>
#include <cstdint>

#include "tools/jmodem/zmodem_header_check.h"

namespace varlisk::jmodem {

namespace {

// ZPAD ZPAD ZDLE ZHEX, then the frame type ZFIN.
constexpr std::string_view kZfinStart =
    "**\x18"
    "B08";
// Type, four flag bytes and two CRC bytes, each as two hex digits.
constexpr size_t kHexDigits = 14;

bool IsSoundHeader(std::string_view digits) {
  char bytes[kHexDigits / 2];
  for (size_t i = 0; i < kHexDigits / 2; ++i) {
    const int high = HexDigitValue(digits[2 * i]);
    const int low = HexDigitValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  return Crc16(std::string_view(bytes, sizeof bytes)) == 0;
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

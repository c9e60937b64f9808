#include "tools/jmodem/zmodem_file_names.h"

#include <algorithm>

#include "tools/jmodem/zmodem_header_check.h"

namespace varlisk::jmodem {

namespace {

constexpr uint8_t kZpad = '*';
constexpr uint8_t kZdle = 0x18;
constexpr uint8_t kHexForm = 'B';
constexpr uint8_t kBinaryForm = 'A';    // CRC-16
constexpr uint8_t kBinary32Form = 'C';  // CRC-32
constexpr uint8_t kZfile = 4;
// ZDLE and one of these ends a data subpacket (ZCRCE, ZCRCG, ZCRCQ, ZCRCW).
constexpr uint8_t kFirstFrameEnd = 'h';
constexpr uint8_t kLastFrameEnd = 'k';
constexpr uint8_t kRubout0 = 'l';  // ZRUB0: 0x7F
constexpr uint8_t kRubout1 = 'm';  // ZRUB1: 0xFF
// A name longer than this is no name a file system keeps.
constexpr size_t kLongestName = 4096;

// The CRC-32 of ZMODEM's headers (the reflected IEEE polynomial, sent low byte first).
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

}  // namespace

void ZmodemFileNames::Feed(std::string_view bytes) {
  for (unsigned char byte : bytes) Take(byte);
}

void ZmodemFileNames::Take(uint8_t byte) {
  switch (state_) {
    case State::kScan:
      if (byte == kZpad) state_ = State::kPad;
      return;
    case State::kPad:
      if (byte == kZdle) {
        state_ = State::kDle;
      } else if (byte != kZpad) {
        state_ = State::kScan;
      }
      return;
    case State::kDle:
      header_.clear();
      escaped_ = false;
      if (byte == kHexForm) {
        state_ = State::kHexHeader;
      } else if (byte == kBinaryForm || byte == kBinary32Form) {
        crcBytes_ = byte == kBinaryForm ? 2 : 4;
        state_ = State::kBinHeader;
      } else {
        state_ = byte == kZpad ? State::kPad : State::kScan;
      }
      return;
    case State::kHexHeader:
      if (HexDigitValue(byte) < 0) {
        state_ = byte == kZpad ? State::kPad : State::kScan;
        return;
      }
      header_ += static_cast<char>(byte);
      if (header_.size() == 14) {
        std::string decoded;
        for (size_t i = 0; i < header_.size(); i += 2) {
          decoded +=
              static_cast<char>(HexDigitValue(header_[i]) << 4 | HexDigitValue(header_[i + 1]));
        }
        header_ = decoded;
        crcBytes_ = 2;
        HeaderDone();
      }
      return;
    case State::kBinHeader:
      if (escaped_) {
        escaped_ = false;
        if ((byte & 0x60) != 0x40) {  // no escape a header holds
          state_ = State::kScan;
          return;
        }
        byte ^= 0x40;
      } else if (byte == kZdle) {
        escaped_ = true;
        return;
      }
      header_ += static_cast<char>(byte);
      if (header_.size() == 5 + crcBytes_) HeaderDone();
      return;
    case State::kName:
      if (escaped_) {
        escaped_ = false;
        if (byte >= kFirstFrameEnd && byte <= kLastFrameEnd) {
          NameDone();
          return;
        }
        if (byte == kRubout0) {
          byte = 0x7F;
        } else if (byte == kRubout1) {
          byte = 0xFF;
        } else if ((byte & 0x60) == 0x40) {
          byte ^= 0x40;
        } else {
          return;
        }
      } else if (byte == kZdle) {
        escaped_ = true;
        return;
      }
      if (name_.size() < kLongestName) name_ += static_cast<char>(byte);
      return;
  }
}

void ZmodemFileNames::HeaderDone() {
  state_ = State::kScan;
  const std::string_view header(header_);
  bool sound = false;
  if (crcBytes_ == 2) {
    sound = Crc16(header) == 0;
  } else {
    const uint32_t crc = Crc32(header.substr(0, 5));
    uint32_t sent = 0;
    for (size_t i = 0; i < 4; ++i)
      sent |= static_cast<uint32_t>(uint8_t(header_[5 + i])) << (8 * i);
    sound = crc == sent;
  }
  if (!sound || static_cast<uint8_t>(header_[0]) != kZfile) return;
  name_.clear();
  escaped_ = false;
  state_ = State::kName;
}

void ZmodemFileNames::NameDone() {
  state_ = State::kScan;
  const std::string name = name_.substr(0, name_.find('\0'));
  if (name.empty()) return;
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
}

}  // namespace varlisk::jmodem

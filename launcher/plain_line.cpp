#include "launcher/plain_line.h"

#include <cstdint>

#include "platform/host/files/host_names.h"

namespace varlisk {
namespace {

constexpr char kShownInstead = '?';
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kFirstC1 = 0x80;
constexpr uint8_t kLastC1 = 0x9F;
// The lead byte of U+0080 to U+00BF in UTF-8; U+0080 to U+009F are the C1 controls.
constexpr uint8_t kC1Lead = 0xC2;

bool IsC0OrDelete(uint8_t byte) {
  return byte < 0x20 || byte == kDelete;
}

}  // namespace

std::string PlainLine(std::string_view line, bool hostUsesUtf8) {
  std::string plain;
  plain.reserve(line.size());
  for (size_t i = 0; i < line.size();) {
    const auto byte = static_cast<uint8_t>(line[i]);
    if (IsC0OrDelete(byte)) {
      plain += kShownInstead;
      ++i;
    } else if (byte < kFirstC1) {
      plain += line[i];
      ++i;
    } else if (!hostUsesUtf8) {
      plain += byte <= kLastC1 ? kShownInstead : line[i];
      ++i;
    } else if (const size_t length = host::Utf8CharacterLength(line.substr(i)); length > 0) {
      const bool c1 = byte == kC1Lead && static_cast<uint8_t>(line[i + 1]) <= kLastC1;
      if (c1) {
        plain += kShownInstead;
      } else {
        plain.append(line.substr(i, length));
      }
      i += length;
    } else {
      plain += kShownInstead;
      ++i;
    }
  }
  return plain;
}

std::string PlainLines(std::string_view text, bool hostUsesUtf8) {
  std::string plain;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = text.find('\n', start);
    plain += PlainLine(text.substr(start, end == std::string_view::npos ? text.npos : end - start),
                       hostUsesUtf8);
    if (end == std::string_view::npos) break;
    plain += '\n';
    start = end + 1;
  }
  return plain;
}

}  // namespace varlisk

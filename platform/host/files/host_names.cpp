/*
 * Walks the name one character at a time and builds the UTF-8 form in a new string.
 */
#include "platform/host/files/host_names.h"

#include <cstdint>

#include "platform/host/cp437/display_glyphs.h"

namespace varlisk::host {

std::string HostName(std::string_view dosName, bool hostUsesUtf8) {
  if (!hostUsesUtf8) return std::string(dosName);
  std::string name;
  // A starting size only; characters that need three bytes make the string grow.
  name.reserve(dosName.size() * 2);
  for (size_t i = 0; i < dosName.size();) {
    const auto byte = static_cast<uint8_t>(dosName[i]);
    if (byte < 0x80) {
      name += static_cast<char>(byte);
      ++i;
    } else if (const size_t length = Utf8CharacterLength(dosName.substr(i)); length > 0) {
      name.append(dosName.substr(i, length));
      i += length;
    } else {
      // No UTF-8 character starts at this byte, so it is converted alone.
      AppendUtf8Glyph(byte, name);
      ++i;
    }
  }
  return name;
}

}  // namespace varlisk::host

#pragma once
// Reading UTF-8 as the host's terminal and file names take it: well-formed sequences only (no
// overlong form, no surrogate, nothing past U+10FFFF), and whether the host's locale is UTF-8.

#include <cstddef>
#include <string_view>

namespace varlisk::host {

// The process's locale (LC_CTYPE from the environment) names UTF-8.
bool HostUsesUtf8();

struct Utf8Character {
  size_t length = 0;  // 0: no well-formed character of two bytes or more
  char32_t code = 0;
};

// The well-formed character of two bytes or more at the start of bytes.
Utf8Character DecodeUtf8Character(std::string_view bytes);

// Its length, or 0.
size_t Utf8CharacterLength(std::string_view bytes);

// The length of the sequence a lead byte starts (2 to 4), 0 when it starts none.
size_t Utf8SequenceLength(unsigned char lead);

}  // namespace varlisk::host

#pragma once
// Reading UTF-8 as the host's terminal and file names take it: well-formed sequences only (no
// overlong form, no surrogate, nothing past U+10FFFF), and whether the host's locale is UTF-8.

#include <cstddef>
#include <string_view>

namespace varlisk::host {

// The locale the environment chooses for characters names UTF-8: LC_ALL, else LC_CTYPE, else
// LANG, the first that is set and not empty, as the C library picks it. Read from the names
// alone, without loading the locale (a third of a megabyte mapped, a tenth of a millisecond at
// every start): the name is what the user's terminal and files were set up to speak.
bool HostUsesUtf8();

// The locale name chosen from those three (any may be null), or the empty name.
std::string_view ChosenLocaleName(const char* lcAll, const char* lcCtype, const char* lang);
// Whether a locale name ("language_territory.codeset@modifier") names the UTF-8 codeset.
bool LocaleNameIsUtf8(std::string_view localeName);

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

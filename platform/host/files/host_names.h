#pragma once
// Names on their way to the host (files opened, arguments of child programs): the system's own
// texts are code page 437, the host's names are in the host's encoding. Under a UTF-8 locale each
// byte outside ASCII becomes the UTF-8 of its CP437 character, except where the bytes already
// form a UTF-8 character (a settings line written by a UTF-8 editor): those stay as they are, so
// that a name typed on a UTF-8 terminal and the same name written into VARLISK.DAT reach the same
// host name. Converting twice changes nothing. Under any other locale the bytes go as they are,
// as the terminal sent them.

#include <string>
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

std::string HostName(std::string_view dosName, bool hostUsesUtf8);
inline std::string HostName(std::string_view dosName) {
  return HostName(dosName, HostUsesUtf8());
}

// The length of the well-formed UTF-8 character of two bytes or more at the start of bytes, or 0.
size_t Utf8CharacterLength(std::string_view bytes);

}  // namespace varlisk::host

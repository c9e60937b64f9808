/*
 * Decides from the environment whether the host speaks UTF-8, and decodes single UTF-8 characters
 * strictly. The locale name is picked first, then its codeset is folded and compared, and the
 * answer is kept for the life of the process. Decoding takes the length from the lead byte,
 * gathers the payload bits and then rejects values that are not allowed; each failure gives length
 * 0.
 */
#include "platform/host/text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace varlisk::host {

std::string_view ChosenLocaleName(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* name : {lcAll, lcCtype, lang}) {
    if (name != nullptr && name[0] != '\0') return name;
  }
  return {};
}

bool LocaleNameIsUtf8(std::string_view localeName) {
  const size_t dot = localeName.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = localeName.substr(dot + 1);
  // Without '@' the whole rest stays; "de_DE.UTF-8@euro" leaves "UTF-8", folded to "utf8".
  codeset = codeset.substr(0, codeset.find('@'));
  // The C library compares codesets by their letters and digits alone, regardless of case:
  // UTF-8, utf8 and UTF8 are one.
  std::string folded;
  for (const char c : codeset) {
    if (c >= 'A' && c <= 'Z') {
      folded.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      folded.push_back(c);
    }
  }
  return folded == "utf8";
}

bool HostUsesUtf8() {
  // Worked out at the first call only; later changes to the environment have no effect.
  static const bool utf8 = LocaleNameIsUtf8(
      ChosenLocaleName(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
  return utf8;
}

size_t Utf8SequenceLength(unsigned char lead) {
  // C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Character DecodeUtf8Character(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const size_t length = Utf8SequenceLength(lead);
  if (length == 0 || bytes.size() < length) return {};
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // below it: overlong
  static constexpr uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code = lead & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {};
    // E2 80 8B goes 0x2, 0x80, 0x200B.
    code = (code << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the 0x800 that three
  // bytes need.
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {length, code};
}

size_t Utf8CharacterLength(std::string_view bytes) {
  return DecodeUtf8Character(bytes).length;
}

}  // namespace varlisk::host

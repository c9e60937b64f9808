#include "platform/host/files/host_names.h"

#include <cstdint>
#include <cstdlib>

#include "platform/host/cp437/display_glyphs.h"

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
  static const bool utf8 = LocaleNameIsUtf8(
      ChosenLocaleName(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
  return utf8;
}

namespace {

struct Utf8Character {
  size_t length = 0;  // 0: no well-formed character of two bytes or more
  char32_t code = 0;
};

Utf8Character DecodeUtf8Character(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto lead = static_cast<uint8_t>(bytes[0]);
  size_t length = 0;
  char32_t least = 0;  // below it the form is overlong
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, code = lead & 0x07;
  } else {
    return {};
  }
  if (bytes.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {length, code};
}

}  // namespace

size_t Utf8CharacterLength(std::string_view bytes) {
  return DecodeUtf8Character(bytes).length;
}

std::string HostName(std::string_view dosName, bool hostUsesUtf8) {
  if (!hostUsesUtf8) return std::string(dosName);
  std::string name;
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
      AppendUtf8Glyph(byte, name);
      ++i;
    }
  }
  return name;
}

}  // namespace varlisk::host

/*
 * Turns bytes from outside into text the terminal can show without acting on it. TerminalText
 * walks the input and hands each remainder to AppendTerminalCharacter, which appends one character
 * or its replacement and says how many bytes it used. Bytes below 0x80 are settled first, the same
 * under every host; higher ones go by byte range or through the UTF-8 decoder, as the style says.
 * No state is kept between calls, so a caller reading in pieces must hold unused bytes itself.
 */
#include "platform/host/text/terminal_text.h"

#include <cstdint>

#include "platform/host/text/utf8.h"

namespace varlisk::host {

namespace {

constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kFirstHigh = 0x80;
constexpr uint8_t kLastC1 = 0x9F;
constexpr char kDigits[] = "0123456789abcdef";

bool IsC0OrDelete(uint8_t byte) {
  return byte < 0x20 || byte == kDelete;
}

bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

void AppendHex(uint8_t byte, std::string& out) {
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

void AppendCaret(uint8_t byte, std::string& out) {
  out += '^';
  // Adding 0x40 gives the caret letter, so 0x1B becomes '['; for DEL the sum would be 0xBF, no
  // ASCII character, hence its own case.
  out += static_cast<char>(byte == kDelete ? '?' : byte + '@');
}

void AppendCodePoint(char32_t code, std::string& out) {
  out += "\\u";
  // Four digits are enough because the marks passed here end at U+2069; a code above U+FFFF would
  // lose its top bits.
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 0xF];
}

// One byte that may not stand: a control (C0, DEL, C1) or a byte that is no character.
void AppendByteInstead(uint8_t byte, Replacement replacement, std::string& out) {
  if (replacement == Replacement::kQuestionMark) {
    out += '?';
  } else if (IsC0OrDelete(byte)) {
    AppendCaret(byte, out);
  } else {
    AppendHex(byte, out);
  }
}

// bytes end inside a sequence its lead byte started, every byte after the lead a continuation.
bool CutSequence(std::string_view bytes) {
  // Reads the first byte unchecked, so bytes must not be empty.
  const size_t length = Utf8SequenceLength(static_cast<uint8_t>(bytes[0]));
  if (length == 0 || bytes.size() >= length) return false;
  for (size_t k = 1; k < bytes.size(); ++k) {
    if (!IsContinuation(static_cast<uint8_t>(bytes[k]))) return false;
  }
  return true;
}

}  // namespace

bool IsInvisibleMark(char32_t code) {
  return (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

size_t AppendTerminalCharacter(std::string_view bytes, const TerminalTextStyle& style,
                               bool complete, std::string& out) {
  if (bytes.empty()) return 0;
  const auto byte = static_cast<uint8_t>(bytes[0]);
  if (IsC0OrDelete(byte)) {
    if (style.keptControls.find(bytes[0]) != std::string_view::npos) {
      out += bytes[0];
    } else {
      AppendByteInstead(byte, style.replacement, out);
    }
    return 1;
  }
  if (byte < kFirstHigh) {
    out += bytes[0];
    return 1;
  }
  if (!style.hostUsesUtf8) {
    if (byte <= kLastC1) {
      AppendByteInstead(byte, style.replacement, out);
    } else {
      out += bytes[0];
    }
    return 1;
  }
  const Utf8Character character = DecodeUtf8Character(bytes);
  if (character.length == 0) {
    // With E2 80 and more to come the caller waits; at the end of the text both bytes are
    // replaced, one a call.
    if (!complete && CutSequence(bytes)) return 0;
    AppendByteInstead(byte, style.replacement, out);
    // Only the first byte is used up, so in E2 41 the 'A' is still read as itself.
    return 1;
  }
  // The decoder yields nothing below U+0080, so this one bound picks out C1.
  const bool c1 = character.code <= kLastC1;
  if (c1 && style.replacement == Replacement::kVisible) {
    // Shown as the bytes it is: the second one is the control an 8-bit reader would see.
    for (size_t i = 0; i < character.length; ++i) AppendHex(static_cast<uint8_t>(bytes[i]), out);
  } else if (c1 || IsInvisibleMark(character.code)) {
    if (style.replacement == Replacement::kQuestionMark) {
      out += '?';
    } else {
      AppendCodePoint(character.code, out);
    }
  } else {
    out.append(bytes.substr(0, character.length));
  }
  return character.length;
}

std::string TerminalText(std::string_view text, const TerminalTextStyle& style) {
  std::string out;
  out.reserve(text.size());
  // Passing complete as true makes every call use at least one byte, so the loop ends.
  for (size_t i = 0; i < text.size();)
    i += AppendTerminalCharacter(text.substr(i), style, true, out);
  return out;
}

}  // namespace varlisk::host

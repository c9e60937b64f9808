#include "tools/jmodem/visible_text.h"

#include <cstdint>

#include "platform/host/files/host_names.h"

namespace varlisk::jmodem {

namespace {

std::string Hex(uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

std::string Caret(uint8_t byte) {
  return std::string("^") + static_cast<char>(byte == 0x7F ? '?' : byte + '@');
}

// The length of the UTF-8 sequence a lead byte starts, 0 when it starts none.
size_t SequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// C1 controls (U+0080 to U+009F) act as CSI, OSC, ... on terminals that take them.
bool IsC1Control(std::string_view s) {
  return s.size() == 2 && static_cast<uint8_t>(s[0]) == 0xC2 && static_cast<uint8_t>(s[1]) < 0xA0;
}

// Renders bytes from start; returns how many were used. complete: no more bytes will come, so a
// cut sequence is shown as its bytes instead of being held.
size_t Render(std::string_view bytes, bool keepLineEnds, bool complete, std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte < 0x20 || byte == 0x7F) {
      if (keepLineEnds && (byte == '\r' || byte == '\n')) {
        out += static_cast<char>(byte);
      } else {
        out += Caret(byte);
      }
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const size_t length = SequenceLength(byte);
    if (length == 0) {
      out += Hex(byte);
      ++i;
      continue;
    }
    if (i + length > bytes.size()) {
      // Cut: hold it when what there is could still become a sequence.
      bool couldContinue = true;
      for (size_t k = i + 1; k < bytes.size(); ++k) {
        if (!IsContinuation(static_cast<uint8_t>(bytes[k]))) couldContinue = false;
      }
      if (!complete && couldContinue) return i;
      out += Hex(byte);
      ++i;
      continue;
    }
    const std::string_view sequence = bytes.substr(i, length);
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (host::Utf8CharacterLength(sequence) != length || IsC1Control(sequence)) {
      out += Hex(byte);
      ++i;
      continue;
    }
    out.append(sequence);
    i += length;
  }
  return i;
}

}  // namespace

std::string Visible(std::string_view bytes) {
  std::string out;
  Render(bytes, false, true, out);
  return out;
}

std::string VisibleStream::Feed(std::string_view bytes) {
  held_.append(bytes);
  std::string out;
  const size_t used = Render(held_, true, false, out);
  held_.erase(0, used);
  return out;
}

std::string VisibleStream::Finish() {
  std::string out;
  Render(held_, true, true, out);
  held_.clear();
  return out;
}

}  // namespace varlisk::jmodem

#include "tools/jmodem/visible_text.h"

#include <algorithm>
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

// The code point of a valid UTF-8 sequence.
uint32_t CodePoint(std::string_view s) {
  const auto at = [&s](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i])); };
  if (s.size() == 2) return (at(0) & 0x1F) << 6 | (at(1) & 0x3F);
  if (s.size() == 3) return (at(0) & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F);
  return (at(0) & 0x07) << 18 | (at(1) & 0x3F) << 12 | (at(2) & 0x3F) << 6 | (at(3) & 0x3F);
}

// Marks that print nothing yet change what the text around them shows: zero-width ones, the
// bidirectional embeddings, overrides and isolates (a name could read backwards, or hide a
// part), and the line and paragraph separators, which some terminals take as line ends.
bool IsInvisibleMark(uint32_t point) {
  return (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

std::string CodePointText(uint32_t point) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(point >> shift) & 0xF];
  return text;
}

// A name the far end offered that stands at the start of bytes: its length, or 0. While the bytes
// end inside a longer one (not complete), nothing is decided yet: wanted says so.
size_t NameAt(std::string_view bytes, const std::vector<std::string>& names, bool complete,
              bool& wanted) {
  size_t longest = 0;
  size_t longestPossible = 0;
  for (const std::string& name : names) {
    if (name.size() > longest && bytes.substr(0, name.size()) == name) {
      longest = name.size();
    } else if (!complete && bytes.size() < name.size() &&
               name.compare(0, bytes.size(), bytes) == 0) {
      longestPossible = std::max(longestPossible, name.size());
    }
  }
  wanted = longestPossible > longest;
  return wanted ? 0 : longest;
}

// Renders bytes from start; returns how many were used. complete: no more bytes will come, so a
// cut sequence is shown as its bytes instead of being held. A name among names is shown as
// Visible shows it, its line ends too.
size_t Render(std::string_view bytes, bool keepLineEnds, bool complete, std::string& out,
              const std::vector<std::string>& names = {}) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (!names.empty()) {
      bool wanted = false;
      if (const size_t length = NameAt(bytes.substr(i), names, complete, wanted); length > 0) {
        Render(bytes.substr(i, length), false, true, out);
        i += length;
        continue;
      }
      if (wanted) return i;
    }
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
    if (IsInvisibleMark(CodePoint(sequence))) {
      out += CodePointText(CodePoint(sequence));
    } else {
      out.append(sequence);
    }
    i += length;
  }
  return i;
}

// What follows the last '/': rz may show a name without its folders.
std::string_view LastPart(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
}

}  // namespace

std::string Visible(std::string_view bytes) {
  std::string out;
  Render(bytes, false, true, out);
  return out;
}

void VisibleStream::KnowNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Only a name with a line end renders apart from the stream's own rule.
    if (name.find_first_of("\r\n") == std::string::npos) continue;
    for (std::string_view form : {std::string_view(name), LastPart(name)}) {
      if (form.find_first_of("\r\n") != std::string_view::npos &&
          std::find(names_.begin(), names_.end(), form) == names_.end()) {
        names_.emplace_back(form);
      }
    }
  }
}

std::string VisibleStream::Feed(std::string_view bytes) {
  held_.append(bytes);
  std::string out;
  const size_t used = Render(held_, true, false, out, names_);
  held_.erase(0, used);
  return out;
}

std::string VisibleStream::Finish() {
  std::string out;
  Render(held_, true, true, out, names_);
  held_.clear();
  return out;
}

}  // namespace varlisk::jmodem

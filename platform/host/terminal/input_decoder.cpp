#include "platform/host/terminal/input_decoder.h"

#include <algorithm>

#include "platform/host/cp437/display_glyphs.h"

namespace varlisk::host {
namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDeleteByte = 0x7F;  // what most terminals send for Backspace
// Scan codes the PC gives with these characters.
constexpr uint8_t kScanEscape = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
// Longest control sequence worth waiting for; anything longer is garbage.
constexpr size_t kLongestSequence = 16;

bool IsFinalByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

KeyStroke KeyForByte(uint8_t byte) {
  switch (byte) {
    case kEscape:
      return KeyStroke{kEscape, kScanEscape};
    case kBackspace:
    case kDeleteByte:
      return KeyStroke{kBackspace, kScanBackspace};
    case '\t':
      return KeyStroke{'\t', kScanTab};
    case '\r':
      return KeyStroke{'\r', kScanEnter};
    default:
      return KeyStroke{byte, 0};
  }
}

InputDecoder::InputDecoder(std::vector<std::pair<std::string, KeyStroke>> sequences, bool utf8)
    : utf8_(utf8) {
  // Longest first, so that a sequence wins over its own prefix; of one length, in the order
  // given (the entry's before the common ones). By length, a pass each: sequences are short. An
  // empty one would match before any byte came and is no key.
  size_t longest = 0;
  for (const auto& sequence : sequences) longest = std::max(longest, sequence.first.size());
  sequences_.reserve(sequences.size());
  for (size_t length = longest; length > 0; --length) {
    for (auto& sequence : sequences) {
      if (sequence.first.size() == length) sequences_.push_back(std::move(sequence));
    }
  }
}

void InputDecoder::Feed(std::string_view bytes, int64_t nowMicros) {
  if (bytes.empty()) return;
  const bool startsAfresh = pending_.empty();
  pending_.append(bytes);
  const size_t before = pending_.size();
  Decode(false);
  // The time-out counts from when the bytes now waiting began to wait.
  if (startsAfresh || pending_.size() < before) pendingSince_ = nowMicros;
}

void InputDecoder::Expire(int64_t nowMicros) {
  if (!pending_.empty() && nowMicros >= pendingSince_ + kSequenceTimeoutMicros) Decode(true);
}

std::optional<KeyStroke> InputDecoder::Take() {
  if (keys_.empty()) return std::nullopt;
  const KeyStroke key = keys_.front();
  keys_.pop_front();
  return key;
}

void InputDecoder::Decode(bool force) {
  while (!pending_.empty()) {
    const auto first = static_cast<uint8_t>(pending_[0]);
    size_t used = 1;
    if (first == kEscape) {
      used = DecodeEscape(force);
    } else if (utf8_ && first >= 0x80) {
      used = DecodeUtf8(force);
    } else {
      Emit(KeyForByte(first));
    }
    if (used == 0) return;  // wait for the rest
    pending_.erase(0, used);
    force = false;
  }
}

size_t InputDecoder::DecodeEscape(bool force) {
  const std::string_view bytes = pending_;
  for (const auto& [sequence, key] : sequences_) {
    if (bytes.starts_with(sequence)) {
      Emit(key);
      return sequence.size();
    }
  }
  if (bytes.size() == 1) {
    if (!force) return 0;
    Emit(KeyForByte(kEscape));
    return 1;
  }
  const bool knownPrefix = std::any_of(sequences_.begin(), sequences_.end(), [&](const auto& s) {
    return s.first.size() > bytes.size() && std::string_view(s.first).starts_with(bytes);
  });
  // A control sequence we have no name for is still one key: it gives no character.
  if (bytes[1] == '[' || bytes[1] == 'O') {
    const size_t start = 2;
    for (size_t i = start; i < bytes.size() && i < kLongestSequence; ++i) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      if (bytes[1] == 'O' || IsFinalByte(byte)) {
        if (knownPrefix && !force) return 0;
        Emit(KeyStroke{0, scan::kUnknown});
        return i + 1;
      }
    }
    if (!force && bytes.size() < kLongestSequence) return 0;
    Emit(KeyForByte(kEscape));
    return 1;
  }
  if (knownPrefix && !force) return 0;
  // Escape followed by an ordinary byte (Alt and a key, or Escape typed twice).
  Emit(KeyForByte(kEscape));
  return 1;
}

size_t InputDecoder::DecodeUtf8(bool force) {
  const auto lead = static_cast<uint8_t>(pending_[0]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) {  // a stray continuation byte
    Emit(KeyStroke{0, scan::kUnknown});
    return 1;
  }
  if (pending_.size() < length) {
    if (!force) return 0;
    Emit(KeyStroke{0, scan::kUnknown});
    return pending_.size();
  }
  char32_t code = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(pending_[i]);
    // A broken sequence is one unknown key; the byte that broke it starts the next key.
    if ((byte & 0xC0) != 0x80) {
      Emit(KeyStroke{0, scan::kUnknown});
      return i;
    }
    code = (code << 6) | (byte & 0x3F);
  }
  const int byte = Cp437FromGlyph(code);
  // A glyph of the control range (a pasted note, heart or bullet) stands for a byte that is a
  // key's control (Enter, break, Backspace) or a line's structure (CR, LF, end of file) in a
  // name, a command line and a batch file: it is refused like a character the PC cannot type.
  const bool controlByte = byte >= 0 && (byte < 0x20 || byte == 0x7F);
  Emit(byte < 0 || controlByte ? KeyStroke{0, scan::kUnknown}
                               : KeyStroke{static_cast<uint8_t>(byte), 0});
  return length;
}

}  // namespace varlisk::host

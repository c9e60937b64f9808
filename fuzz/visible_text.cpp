// The terminal's rule for outside text, in each of its styles, and the adapter's stream of the
// far end's words over it, against its property: under a UTF-8 host the output is valid UTF-8
// with no control character (CR and LF only in the stream, outside the far end's names) and no
// zero-width or bidirectional mark, whatever the bytes and however they are cut into pieces; a
// name's line ends never survive. Under an 8-bit host no byte is a C0 or C1 control or DEL.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/text/terminal_text.h"
#include "tools/jmodem/visible_text.h"

namespace {

// Decodes strictly (no overlong forms, no surrogates, nothing past U+10FFFF); false on a
// byte that does not belong.
bool DecodeUtf8(std::string_view text, std::vector<uint32_t>& points) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint32_t point = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      point = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      point = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      point = lead & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      point = point << 6 | (byte(i + k) & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    points.push_back(point);
    i += length;
  }
  return true;
}

bool IsMark(uint32_t point) {
  return (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

// The property; keepLineEnds: CR and LF may stand (the stream's layout).
void Check(std::string_view shown, bool keepLineEnds) {
  std::vector<uint32_t> points;
  if (!DecodeUtf8(shown, points)) std::abort();
  for (const uint32_t point : points) {
    const bool lineEnd = point == '\r' || point == '\n';
    if ((point < 0x20 && !(keepLineEnds && lineEnd)) || (point >= 0x7F && point < 0xA0)) {
      std::abort();
    }
    if (IsMark(point)) std::abort();
  }
}

// The property for an 8-bit terminal: no byte it takes as a control.
void CheckEightBit(std::string_view shown) {
  for (const char c : shown) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) std::abort();
  }
}

}  // namespace

// The first byte chooses how the rest is cut into pieces for the stream; the bytes up to the
// first NUL are also offered as a far end's name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Check(varlisk::jmodem::Visible(bytes), false);
  for (const varlisk::host::Replacement replacement :
       {varlisk::host::Replacement::kQuestionMark, varlisk::host::Replacement::kVisible}) {
    Check(varlisk::host::TerminalText(bytes, {replacement, true}), false);
    Check(varlisk::host::TerminalText(bytes, {replacement, true, "\n"}), true);
    CheckEightBit(varlisk::host::TerminalText(bytes, {replacement, false}));
  }

  const std::string name(bytes.substr(0, bytes.find('\0')));
  varlisk::jmodem::VisibleStream stream;
  stream.KnowNames({name});
  std::string shown;
  for (size_t at = 0; at < bytes.size(); at += piece) shown += stream.Feed(bytes.substr(at, piece));
  shown += stream.Finish();
  Check(shown, true);
  // A name with a line end is shown as Visible shows it, wherever the pieces cut it.
  const bool hasLineEnd = name.find_first_of("\r\n") != std::string::npos;
  if (hasLineEnd && shown.compare(0, varlisk::jmodem::Visible(name).size(),
                                  varlisk::jmodem::Visible(name)) != 0) {
    std::abort();
  }
  return 0;
}

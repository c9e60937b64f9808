#pragma once
// The PC's character generator as Unicode: every one of the 256 code page 437 bytes has a glyph,
// the control range 0x01-0x1F included (the host's own CP437 conversion turns those into control
// codes, so the table is ours).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varlisk::host {

// The Unicode code point the PC draws for a CP437 byte. NUL and 0xFF show as blanks.
char32_t Cp437Glyph(uint8_t byte);

// The CP437 byte whose glyph is the code point, or -1 when code page 437 has none.
int Cp437FromGlyph(char32_t glyph);

// The glyph as UTF-8 (one to three bytes), and appended to out.
std::string_view Utf8Glyph(uint8_t byte);
void AppendUtf8Glyph(uint8_t byte, std::string& out);

// All of them, for a loop over many cells: four bytes each, the last the length.
struct Utf8Bytes {
  char bytes[3];
  uint8_t length;
};
using Utf8GlyphTable = std::array<Utf8Bytes, 256>;
const Utf8GlyphTable& Utf8Glyphs();

// A stand-in from printable ASCII for terminals that cannot show UTF-8: lines and corners of the
// box-drawing range become - | +, shades and blocks #, other bytes outside ASCII ?.
char AsciiGlyph(uint8_t byte);

}  // namespace varlisk::host

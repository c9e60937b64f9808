// Terminal bytes to PC keys, and the CP437 glyph table both ways.

#include "platform/host/terminal/input_decoder.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cuchar>
#include <cwchar>
#include <string_view>

#include <vector>

#include "platform/host/cp437/display_glyphs.h"
#include "platform/host/terminal/terminal_caps.h"

namespace varlisk::host {
namespace {

// Terminal bytes go into a decoder and the key strokes taken out are compared with what a PC
// keyboard gives, each a character paired with a scan code. The table of cases goes through one
// helper that feeds all bytes at time zero, lets the sequence timeout pass so that held bytes come
// out, and then drains the keys. Other tests drive the decoder by hand, since they check when it
// waits, how it treats high bytes without UTF-8 and which of several given sequences wins. The
// glyph tests use no decoder: they check the CP437 table in both directions and its UTF-8 bytes.
std::vector<KeyStroke> Decode(const std::string& bytes) {
  InputDecoder decoder(CommonKeySequences(), true);
  decoder.Feed(bytes, 0);
  decoder.Expire(InputDecoder::kSequenceTimeoutMicros);
  std::vector<KeyStroke> keys;
  while (const auto key = decoder.Take()) keys.push_back(*key);
  return keys;
}

// The name doubles as the test's name suffix, so it must be unique and hold only letters, digits
// or underscores.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<KeyStroke> keys;
};

// Shown by the test runner as the case's name.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeKeys : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeKeys, AsThePcGivesThem) {
  EXPECT_EQ(Decode(GetParam().bytes), GetParam().keys);
}

// Text characters carry scan code 0; keys that give both halves, such as Enter, are written out in
// full in the table.
constexpr KeyStroke Char(uint8_t c) {
  return KeyStroke{c, 0};
}
// Character 0 marks a key that has only a scan code.
constexpr KeyStroke Extended(uint8_t scanCode) {
  return KeyStroke{0, scanCode};
}

// A modified arrow is swallowed whole, so its "1;5C" never leaks out as typed text. A broken UTF-8
// sequence gives one unknown key however many of its bytes came, and the byte that broke it is
// still decoded: "\xe2\x99x" gives unknown, then x. The pasted note's literal is split before B
// because B is a hex digit and would otherwise join the \xaa escape.
INSTANTIATE_TEST_SUITE_P(
    Host, DecodeKeys,
    ::testing::Values(
        DecodeCase{"Letters", "ab", {Char('a'), Char('b')}},
        DecodeCase{"Enter", "\r", {KeyStroke{0x0D, 0x1C}}},
        DecodeCase{"DelIsBackspace", "\x7f", {KeyStroke{0x08, 0x0E}}},
        DecodeCase{"ControlCIsAKey", "\x03", {Char(0x03)}},
        DecodeCase{"CursorUp", "\x1b[A", {Extended(scan::kUp)}},
        DecodeCase{"CursorLeftKeypadMode", "\x1bOD", {Extended(scan::kLeft)}},
        DecodeCase{"Delete", "\x1b[3~", {Extended(scan::kDelete)}},
        DecodeCase{"Insert", "\x1b[2~", {Extended(scan::kInsert)}},
        DecodeCase{"HomeEnd", "\x1b[H\x1b[F", {Extended(scan::kHome), Extended(scan::kEnd)}},
        DecodeCase{"F1", "\x1bOP", {Extended(scan::kF1)}},
        // The keypad in application mode gives its characters, as the PC's keypad with NumLock.
        DecodeCase{"KeypadEnter", "\x1bOM", {KeyStroke{0x0D, 0x1C}}},
        DecodeCase{"KeypadDigits",
                   "\x1bOq\x1bOp\x1bOy",
                   {KeyStroke{'1', 0x4F}, KeyStroke{'0', 0x52}, KeyStroke{'9', 0x49}}},
        DecodeCase{"KeypadOperators",
                   "\x1bOn\x1bOm\x1bOk",
                   {KeyStroke{'.', 0x53}, KeyStroke{'-', 0x4A}, KeyStroke{'+', 0x4E}}},
        DecodeCase{"F10", "\x1b[21~", {Extended(scan::kF1 + 9)}},
        DecodeCase{
            "ModifiedArrowGivesNoCharacter", "\x1b[1;5Cx", {Extended(scan::kUnknown), Char('x')}},
        DecodeCase{"LoneEscape", "\x1b", {KeyStroke{0x1B, 0x01}}},
        DecodeCase{"EscapeThenLetter", "\x1bx", {KeyStroke{0x1B, 0x01}, Char('x')}},
        DecodeCase{"Utf8ToCp437", "\xc3\xa9\xe2\x95\x90", {Char(0x82), Char(0xCD)}},
        DecodeCase{"Utf8WithoutCp437Glyph", "\xe2\x82\xac", {Extended(scan::kUnknown)}},
        DecodeCase{"BrokenUtf8", "\xc3x", {Extended(scan::kUnknown), Char('x')}},
        DecodeCase{"BrokenLongUtf8", "\xe2\x99x", {Extended(scan::kUnknown), Char('x')}},
        // A pasted glyph of the control range is never the control key of its byte.
        DecodeCase{"PastedNoteIsNotEnter",
                   "A\xe2\x99\xaa"
                   "B",
                   {Char('A'), Extended(scan::kUnknown), Char('B')}},
        DecodeCase{"PastedHeartIsNotBreak", "\xe2\x99\xa5", {Extended(scan::kUnknown)}},
        DecodeCase{"PastedBulletIsNotBackspace", "\xe2\x97\x98", {Extended(scan::kUnknown)}},
        DecodeCase{"PastedArrowIsNotEscape", "\xe2\x86\x90", {Extended(scan::kUnknown)}},
        DecodeCase{"PastedHouseIsNotDelete", "\xe2\x8c\x82", {Extended(scan::kUnknown)}},
        DecodeCase{"PastedSmileIsNoCharacter", "\xe2\x98\xba", {Extended(scan::kUnknown)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputDecoder, EscapeWaitsForTheRestOfASequence) {
  InputDecoder decoder(CommonKeySequences(), true);
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.Take());
  // The deadline counts from the time given to Feed, here 1000.
  EXPECT_EQ(decoder.DeadlineMicros(), 1000 + InputDecoder::kSequenceTimeoutMicros);
  // One microsecond before the deadline the escape must still be held, or a slow sequence would
  // break into separate keys.
  decoder.Expire(1000 + InputDecoder::kSequenceTimeoutMicros - 1);
  EXPECT_FALSE(decoder.Take());
  decoder.Feed("[", 5000);
  decoder.Feed("B", 9000);  // the sequence arrived in pieces
  EXPECT_EQ(decoder.Take(), Extended(scan::kDown));
  // With nothing held back there is no deadline, told as -1.
  EXPECT_EQ(decoder.DeadlineMicros(), -1);
}

TEST(InputDecoder, WithoutUtf8HighBytesAreCharacters) {
  InputDecoder decoder(CommonKeySequences(), false);
  // As UTF-8 this would be a stray continuation byte; here it is the CP437 character itself,
  // available without any timeout.
  decoder.Feed("\x82", 0);
  EXPECT_EQ(decoder.Take(), Char(0x82));
}

// The sequences as a terminal's entry and the common ones give them: a longer one wins over its
// own prefix whatever the order given, of two alike the first given wins, and an empty one (no
// key at all) never matches before a byte came.
TEST(DecodeGivenSequences, LongestFirstThenInTheOrderGiven) {
  // The shortest prefix comes first on purpose: taking the first match would turn "\x1b[1;5A" into
  // 0x3B and leave ";5A" as text. The two equal entries differ in scan code, so 0x48 rather than
  // 0x50 shows that the earlier one won.
  const std::vector<std::pair<std::string, KeyStroke>> given = {
      {"\x1b[1", KeyStroke{0, 0x3B}},    {"", KeyStroke{0, 0x3C}},
      {"\x1b[1;5A", KeyStroke{0, 0x48}}, {"\x1b[1;5", KeyStroke{0, 0x3D}},
      {"\x1b[1;5A", KeyStroke{0, 0x50}},
  };
  const struct {
    const char* bytes;
    std::vector<KeyStroke> keys;
  } cases[] = {
      {"\x1b[1;5A", {KeyStroke{0, 0x48}}},
      {"\x1b[1;5x", {KeyStroke{0, 0x3D}, Char('x')}},
      {"\x1b[1x", {KeyStroke{0, 0x3B}, Char('x')}},
      {"\x1b", {KeyStroke{0x1B, 0x01}}},
      {"x", {Char('x')}},
  };
  for (const auto& c : cases) {
    InputDecoder decoder(given, true);
    decoder.Feed(c.bytes, 0);
    // A lone escape begins several given sequences, so it comes out only once the wait is over.
    decoder.Expire(InputDecoder::kSequenceTimeoutMicros);
    std::vector<KeyStroke> keys;
    while (const auto key = decoder.Take()) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys) << c.bytes;
  }
}

TEST(Cp437Glyphs, EveryByteHasItsGlyphAndComesBack) {
  EXPECT_EQ(Cp437Glyph(0x00), U' ');
  EXPECT_EQ(Cp437Glyph(0x01), U'\u263A');
  EXPECT_EQ(Cp437Glyph(0x1B), U'\u2190');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  EXPECT_EQ(Cp437Glyph(0x7F), U'\u2302');
  EXPECT_EQ(Cp437Glyph(0xB3), U'\u2502');
  EXPECT_EQ(Cp437Glyph(0xCD), U'\u2550');
  EXPECT_EQ(Cp437Glyph(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437Glyph(0xFF), U'\u00A0');
  // Byte 0 is left out because it draws as a space, and a space must come back as 0x20. The round
  // trip also proves that the other 255 glyphs all differ, the no-break space of 0xFF included.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(Cp437FromGlyph(Cp437Glyph(static_cast<uint8_t>(byte))), byte) << byte;
  }
  std::string utf8;
  // Each call adds to the string without clearing it: three bytes, then two, then one.
  AppendUtf8Glyph(0xDB, utf8);
  AppendUtf8Glyph(0x82, utf8);
  AppendUtf8Glyph('z', utf8);
  EXPECT_EQ(utf8, "\xe2\x96\x88\xc3\xa9z");
  EXPECT_EQ(AsciiGlyph(0xCD), '-');
  EXPECT_EQ(AsciiGlyph(0xBA), '|');
  EXPECT_EQ(AsciiGlyph(0xC9), '+');
}

// The drawn bytes of every glyph, read back by the C library's own UTF-8 decoder: one whole
// character each, the glyph's.
TEST(Cp437Glyphs, EveryGlyphsBytesAreItsUtf8) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(utf8, nullptr);
  // mbrtoc32 decodes by the current locale; uselocale changes it for this thread only.
  const locale_t before = uselocale(utf8);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view bytes = Utf8Glyph(static_cast<uint8_t>(byte));
    std::mbstate_t state{};
    char32_t decoded = 0;
    // A full count means one character used up all the bytes; leftover bytes give a smaller count,
    // and broken or incomplete ones a huge error value.
    EXPECT_EQ(std::mbrtoc32(&decoded, bytes.data(), bytes.size(), &state), bytes.size()) << byte;
    EXPECT_EQ(decoded, Cp437Glyph(static_cast<uint8_t>(byte))) << byte;
  }
  // The old locale goes back first, since a locale still in use must not be freed.
  uselocale(before);
  freelocale(utf8);
}

}  // namespace
}  // namespace varlisk::host

// The terminal display on a pseudo-terminal: glyphs, colours, only changed cells, the screen a
// child left, a terminal that is too small.

#include "platform/host/terminal_display.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "tests/support/console_pty.h"

namespace varlisk::host {
namespace {

using varlisk::testing::TermScope;
using varlisk::testing::TestPty;

struct Screen {
  std::vector<uint8_t> cells = std::vector<uint8_t>(80 * 25 * 2);
  std::vector<uint8_t> written = std::vector<uint8_t>(80 * 25, 1);

  Screen() {
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x1F;
    }
  }
  void Set(int row, int column, uint8_t character) {
    cells[(row * 80 + column) * 2] = character;
    written[row * 80 + column] = 1;
  }
  DisplayFrame Frame() const {
    DisplayFrame frame;
    frame.cells = cells;
    frame.written = written;
    frame.cursorRow = 5;
    frame.cursorColumn = 6;
    return frame;
  }
  void Shown() { std::fill(written.begin(), written.end(), 0); }
};

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(TerminalDisplay, DrawsGlyphsAndColoursThenOnlyWhatChanged) {
  TermScope term("xterm-256color");
  TestPty pty(25, 80);
  const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
  ASSERT_TRUE(caps.usable);
  TerminalDisplay display(caps, pty.terminalFd(), true);
  Screen screen;
  screen.Set(0, 0, 0xCD);
  screen.Set(0, 1, 0x01);
  display.Show(screen.Frame());
  const std::string first = pty.ReadAvailable();
  EXPECT_TRUE(Contains(first, "\xe2\x95\x90\xe2\x98\xba"));  // ═☺
  EXPECT_TRUE(Contains(first, "\x1b[97m"));                  // bright white
  EXPECT_TRUE(Contains(first, "\x1b[44m"));                  // DOS blue is ANSI blue 4
  EXPECT_TRUE(Contains(first, "\x1b[6;7H"));                 // the cursor
  screen.Shown();

  display.Show(screen.Frame());
  const std::string unchanged = pty.ReadAvailable();
  EXPECT_FALSE(Contains(unchanged, "\xe2\x95\x90"));
  EXPECT_LT(unchanged.size(), 40u);

  screen.Set(1, 1, 'x');
  display.Show(screen.Frame());
  const std::string changed = pty.ReadAvailable();
  EXPECT_TRUE(Contains(changed, "\x1b[2;2H"));
  EXPECT_TRUE(Contains(changed, "x"));
  EXPECT_FALSE(Contains(changed, "\xe2\x95\x90"));
}

TEST(TerminalDisplay, AfterAChildOnlyWrittenCellsAreDrawn) {
  TermScope term("xterm-256color");
  TestPty pty(25, 80);
  const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
  TerminalDisplay display(caps, pty.terminalFd(), true);
  Screen screen;
  screen.Set(0, 0, 'A');
  display.Show(screen.Frame());
  pty.ReadAvailable();
  screen.Shown();
  display.ForgetShown();
  // The same value written again must reach the terminal: the child may have drawn over it.
  screen.Set(3, 3, ' ');
  display.Show(screen.Frame());
  const std::string out = pty.ReadAvailable();
  EXPECT_TRUE(Contains(out, "\x1b[4;4H"));
  EXPECT_FALSE(Contains(out, "A"));
  EXPECT_FALSE(Contains(out, "\x1b[H\x1b[2J"));  // no clearing: the child's output stays
}

TEST(TerminalDisplay, SaysSoWhenTheTerminalIsTooSmall) {
  TermScope term("xterm-256color");
  TestPty pty(20, 70);
  const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
  TerminalDisplay display(caps, pty.terminalFd(), true);
  Screen screen;
  display.Show(screen.Frame());
  EXPECT_TRUE(
      Contains(pty.ReadAvailable(), "The terminal is 70 x 20; Varlisk needs at least 80 x 25"));
  pty.Resize(25, 80);
  display.RedrawAll();
  screen.Set(0, 0, 'R');
  display.Show(screen.Frame());
  const std::string out = pty.ReadAvailable();
  EXPECT_TRUE(Contains(out, "R"));
  EXPECT_FALSE(Contains(out, "Varlisk needs"));
}

struct AttributeCase {
  const char* term;
  uint8_t attribute;
  bool monochrome;
  std::vector<std::string> contains;
};

// Shown by the test runner: the terminal type, the adapter and the attribute byte.
std::string CaseName(const AttributeCase& c) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", c.attribute);
  std::string term;
  for (const char* p = c.term; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) term += *p;
  }
  return term + (c.monochrome ? "Monochrome" : "Colour") + hex;
}
void PrintTo(const AttributeCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class AttributeSequences : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeSequences, MapThePcAttributeOntoTheTerminal) {
  const AttributeCase& c = GetParam();
  TermScope term(c.term);
  TestPty pty(25, 80);
  const TerminalCaps caps = LoadTerminalCaps(pty.terminalFd());
  TerminalDisplay display(caps, pty.terminalFd(), true);
  const std::string sequence = display.AttributeSequence(c.attribute, c.monochrome, true);
  for (const std::string& part : c.contains) {
    EXPECT_TRUE(Contains(sequence, part)) << part;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Host, AttributeSequences,
    ::testing::Values(
        // Sixteen colours: bright foregrounds are the terminal's bright colours.
        AttributeCase{"xterm-256color", 0x1F, false, {"\x1b[97m", "\x1b[44m"}},
        AttributeCase{"xterm-256color", 0x4E, false, {"\x1b[93m", "\x1b[41m"}},
        AttributeCase{"xterm-256color", 0x87, false, {"\x1b[5m", "\x1b[37m", "\x1b[40m"}},
        // Eight colours: bright is bold.
        AttributeCase{"xterm", 0x1F, false, {"\x1b[1m", "\x1b[37m", "\x1b[44m"}},
        AttributeCase{"xterm", 0x13, false, {"\x1b[36m", "\x1b[44m"}},
        // Monochrome adapter: reverse, underline, intensity.
        AttributeCase{"xterm", 0x70, true, {"\x1b[7m"}},
        AttributeCase{"xterm", 0x09, true, {"\x1b[4m", "\x1b[1m"}}),
    [](const auto& info) { return CaseName(info.param); });

TEST(TerminalDisplay, AnsiColoursForDosColours) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(AnsiColour(dos), expected[dos]) << dos;
}

}  // namespace
}  // namespace varlisk::host

// The terminal display on a pseudo-terminal: glyphs, colours, only changed cells, the screen a
// child left, a terminal of 24 rows, a terminal that is too small and the keys typed meanwhile.

#include "platform/host/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/terminal/screen_held_keys.h"
#include "tests/support/console/console_fakes.h"
#include "tests/support/terminal/console_pty.h"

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

// A terminal display on a pseudo-terminal of the size given, with TERM set for it.
struct DisplayOnPty {
  DisplayOnPty(int rows, int columns, const char* termType = "xterm-256color")
      : term(termType),
        pty(rows, columns),
        caps(LoadTerminalCaps(pty.terminalFd())),
        display(caps, pty.terminalFd(), true) {}

  TermScope term;
  TestPty pty;
  const TerminalCaps caps;
  TerminalDisplay display;
};

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(TerminalDisplay, DrawsGlyphsAndColoursThenOnlyWhatChanged) {
  DisplayOnPty terminal(25, 80);
  ASSERT_TRUE(terminal.caps.usable);
  Screen screen;
  screen.Set(0, 0, 0xCD);
  screen.Set(0, 1, 0x01);
  terminal.display.Show(screen.Frame());
  const std::string first = terminal.pty.ReadAvailable();
  EXPECT_TRUE(Contains(first, "\xe2\x95\x90\xe2\x98\xba"));  // ═☺
  EXPECT_TRUE(Contains(first, "\x1b[97m"));                  // bright white
  EXPECT_TRUE(Contains(first, "\x1b[44m"));                  // DOS blue is ANSI blue 4
  EXPECT_TRUE(Contains(first, "\x1b[6;7H"));                 // the cursor
  screen.Shown();

  terminal.display.Show(screen.Frame());
  EXPECT_EQ(terminal.pty.ReadAvailable(), "");  // nothing changed: nothing sent

  screen.Set(1, 1, 'x');
  terminal.display.Show(screen.Frame());
  const std::string changed = terminal.pty.ReadAvailable();
  EXPECT_TRUE(Contains(changed, "\x1b[2;2H"));
  EXPECT_TRUE(Contains(changed, "x"));
  EXPECT_FALSE(Contains(changed, "\xe2\x95\x90"));
}

// The wait loop shows the frame at every round; a round that changed nothing on the screen
// must send nothing, and a round that only moved or hid the cursor only that.
TEST(TerminalDisplay, SendsOnlyWhatChangedOfTheCursor) {
  DisplayOnPty terminal(25, 80);
  Screen screen;
  DisplayFrame frame = screen.Frame();
  terminal.display.Show(frame);
  terminal.pty.ReadAvailable();
  screen.Shown();

  frame = screen.Frame();
  terminal.display.Show(frame);
  terminal.display.Show(frame);
  EXPECT_EQ(terminal.pty.ReadAvailable(), "");

  frame.cursorRow = 24;
  frame.cursorColumn = 0;
  terminal.display.Show(frame);
  EXPECT_EQ(terminal.pty.ReadAvailable(), terminal.caps.MoveCursor(24, 0));
  terminal.display.Show(frame);
  EXPECT_EQ(terminal.pty.ReadAvailable(), "");

  frame.cursorVisible = false;
  terminal.display.Show(frame);
  EXPECT_EQ(terminal.pty.ReadAvailable(), terminal.caps.hideCursor);
  frame.cursorVisible = true;
  terminal.display.Show(frame);
  EXPECT_EQ(terminal.pty.ReadAvailable(), terminal.caps.showCursor);

  // A cell written again with the value it has is already on the terminal; the cursor goes back
  // where Frame() puts it.
  screen.Set(2, 2, ' ');
  terminal.display.Show(screen.Frame());
  EXPECT_EQ(terminal.pty.ReadAvailable(), terminal.caps.MoveCursor(5, 6));
}

TEST(TerminalDisplay, AfterAChildOnlyWrittenCellsAreDrawn) {
  DisplayOnPty terminal(25, 80);
  Screen screen;
  screen.Set(0, 0, 'A');
  terminal.display.Show(screen.Frame());
  terminal.pty.ReadAvailable();
  screen.Shown();
  terminal.display.ForgetShown();
  // The same value written again must reach the terminal: the child may have drawn over it.
  screen.Set(3, 3, ' ');
  terminal.display.Show(screen.Frame());
  const std::string out = terminal.pty.ReadAvailable();
  EXPECT_TRUE(Contains(out, "\x1b[4;4H"));
  EXPECT_FALSE(Contains(out, "A"));
  EXPECT_FALSE(Contains(out, "\x1b[H\x1b[2J"));  // no clearing: the child's output stays
}

struct SizeCase {
  int rows;
  int columns;
  bool screenShown;
};

std::string SizeName(const SizeCase& c) {
  return std::to_string(c.columns) + "x" + std::to_string(c.rows);
}
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << SizeName(c);
}

class TerminalSizes : public ::testing::TestWithParam<SizeCase> {};

// 24 rows, the common default, show the screen; anything smaller says what is needed.
TEST_P(TerminalSizes, ShowTheScreenOrSayWhatIsNeeded) {
  const SizeCase& c = GetParam();
  DisplayOnPty terminal(c.rows, c.columns);
  Screen screen;
  screen.Set(0, 0, 'R');
  terminal.display.Show(screen.Frame());
  const std::string out = terminal.pty.ReadAvailable();
  EXPECT_EQ(terminal.display.ScreenShown(), c.screenShown);
  EXPECT_EQ(Contains(out, "\x1b[44mR"), c.screenShown) << out;
  const std::string notice = "The terminal is " + std::to_string(c.columns) + " x " +
                             std::to_string(c.rows) +
                             "; Varlisk needs at least 80 x 24. Enlarge the window.";
  // Row by row, each row placed on its own and broken at a blank, never inside a word.
  const std::vector<std::string> rows = WrapAtBlanks(notice, c.columns);
  EXPECT_EQ(rows.size(), c.columns >= 79 ? 1u : c.columns >= 40 ? 2u : 3u);
  for (size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(Contains(out, "\x1b[" + std::to_string(row + 1) + ";1H" + rows[row]), !c.screenShown)
        << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Host, TerminalSizes,
                         ::testing::Values(SizeCase{25, 80, true}, SizeCase{24, 80, true},
                                           SizeCase{60, 132, true}, SizeCase{23, 80, false},
                                           SizeCase{24, 79, false}, SizeCase{20, 60, false},
                                           SizeCase{20, 40, false}, SizeCase{10, 30, false}),
                         [](const auto& info) { return SizeName(info.param); });

TEST(WrapAtBlanks, BreaksAtBlanksAndCutsOnlyAWordLongerThanARow) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"Enlarge the window.", 80, {"Enlarge the window."}},
      {"Enlarge the window.", 11, {"Enlarge the", "window."}},
      {"Enlarge the window.", 7, {"Enlarge", "the", "window."}},
      {"Enlarge  the", 7, {"Enlarge", "the"}},
      {"x Enlarge", 4, {"x", "Enla", "rge"}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapAtBlanks(c.text, c.width), c.rows) << c.text << " at " << c.width;
  }
}

TEST(TerminalDisplay, TheScreenComesBackWhenTheTerminalIsLargeEnough) {
  DisplayOnPty terminal(20, 70);
  Screen screen;
  terminal.display.Show(screen.Frame());
  EXPECT_TRUE(Contains(terminal.pty.ReadAvailable(), "Varlisk needs at least 80 x 24"));
  EXPECT_FALSE(terminal.display.ScreenShown());
  terminal.pty.Resize(24, 80);
  terminal.display.RedrawAll();
  screen.Set(0, 0, 'R');
  terminal.display.Show(screen.Frame());
  const std::string out = terminal.pty.ReadAvailable();
  EXPECT_TRUE(Contains(out, "R"));
  EXPECT_FALSE(Contains(out, "Varlisk needs"));
  EXPECT_TRUE(terminal.display.ScreenShown());
}

// A screen of 25 rows on a terminal of 24: each row of the screen carries its row number, so
// what reached the terminal shows which rows it holds and where.
class ShortTerminal : public ::testing::Test {
 protected:
  ShortTerminal() : term_("xterm-256color"), pty_(24, 80) {
    caps_ = LoadTerminalCaps(pty_.terminalFd());
    for (int row = 0; row < 25; ++row) {
      screen_.Set(row, 0, static_cast<uint8_t>('a' + row));
    }
  }
  std::string Show(int cursorRow) {
    DisplayFrame frame = screen_.Frame();
    frame.cursorRow = cursorRow;
    display_.Show(frame);
    screen_.Shown();
    return pty_.ReadAvailable();
  }
  // The screen's row drawn on the terminal's row: its letter is the next glyph after the move
  // (attributes may stand between, another move may not).
  bool Drawn(const std::string& out, int screenRow, int terminalRow) const {
    const std::string move = caps_.MoveCursor(terminalRow, 0);
    for (size_t at = out.find(move); at != std::string::npos; at = out.find(move, at + 1)) {
      const std::string after = out.substr(at + move.size(), 40);
      const size_t letter = after.find(static_cast<char>('a' + screenRow));
      if (letter != std::string::npos && letter < after.find('H')) return true;
    }
    return false;
  }
  bool Cleared(const std::string& out) const {
    return out.find(caps_.clearScreen) != std::string::npos;
  }

  TermScope term_;
  TestPty pty_;
  TerminalCaps caps_;
  TerminalDisplay display_{caps_, pty_.terminalFd(), true};
  Screen screen_;
};

TEST_F(ShortTerminal, HoldsTheCursorsRowAndRedrawsWholeWhenTheWindowMoves) {
  std::string out = Show(5);
  for (int row = 0; row < 24; ++row) EXPECT_TRUE(Drawn(out, row, row)) << row;
  EXPECT_FALSE(Contains(out, "y"));  // row 25 is not on the terminal
  EXPECT_TRUE(Contains(out, caps_.MoveCursor(5, 6)));

  out = Show(23);  // the last row of the terminal: the window stays
  EXPECT_EQ(out, caps_.MoveCursor(23, 6));

  out = Show(24);  // row 25: every row moves up one
  EXPECT_TRUE(Cleared(out));
  for (int row = 1; row < 25; ++row) EXPECT_TRUE(Drawn(out, row, row - 1)) << row;
  EXPECT_FALSE(Contains(out, "a"));
  EXPECT_TRUE(Contains(out, caps_.MoveCursor(23, 6)));

  // A cell changed while the window is moved is drawn where the window puts it.
  screen_.Set(10, 40, '#');
  out = Show(24);
  EXPECT_TRUE(Contains(out, caps_.MoveCursor(9, 40)));

  out = Show(0);  // back: rows 1 to 24 again
  EXPECT_TRUE(Cleared(out));
  for (int row = 0; row < 24; ++row) EXPECT_TRUE(Drawn(out, row, row)) << row;
  EXPECT_FALSE(Contains(out, "y"));
  EXPECT_TRUE(Contains(out, caps_.MoveCursor(0, 6)));
}

TEST_F(ShortTerminal, FollowsTheTerminalBetween24And25Rows) {
  std::string out = Show(24);
  EXPECT_FALSE(Contains(out, "a"));
  pty_.Resize(25, 80);
  display_.RedrawAll();
  out = Show(24);  // everything fits: the window is the whole screen again
  EXPECT_TRUE(Cleared(out));
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(Drawn(out, row, row)) << row;
  EXPECT_TRUE(Contains(out, caps_.MoveCursor(24, 6)));
  pty_.Resize(24, 80);
  display_.RedrawAll();
  out = Show(24);
  EXPECT_TRUE(Cleared(out));
  for (int row = 1; row < 25; ++row) EXPECT_TRUE(Drawn(out, row, row - 1)) << row;
  EXPECT_FALSE(Contains(out, "a"));
}

// Keys typed while the notice stands in for the screen are not taken, then or once the screen is
// back; a Control-C among them comes as Ctrl+Break, at once.
TEST(TerminalDisplay, KeysTypedAtTheNoticeAreNotTakenButControlCBreaks) {
  DisplayOnPty terminal(20, 60);
  varlisk::testing::ScriptedKeys typed;
  typed.KeepOpen(true);
  ScreenHeldKeys keys(typed, terminal.display);
  Screen screen;
  terminal.display.Show(screen.Frame());
  typed.Type("3x");
  keys.Pump(0);
  EXPECT_EQ(keys.Take(), std::nullopt);
  EXPECT_FALSE(keys.Ended());
  typed.Type("y\x03z");
  EXPECT_EQ(keys.Take(), (KeyStroke{0x03, scan::kBreak}));
  EXPECT_EQ(keys.Take(), std::nullopt);  // the z behind it is gone too

  terminal.pty.Resize(24, 80);
  terminal.display.RedrawAll();
  terminal.display.Show(screen.Frame());
  EXPECT_EQ(keys.Take(), std::nullopt);
  EXPECT_EQ(keys.DeadlineMicros(), typed.DeadlineMicros());
  typed.Type("z\x03");  // with the screen shown keys pass at once, Control-C as itself
  EXPECT_EQ(keys.Take(), (KeyStroke{'z', 0}));
  EXPECT_EQ(keys.Take(), (KeyStroke{0x03, 0}));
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
  DisplayOnPty terminal(25, 80, c.term);
  const std::string sequence = terminal.display.AttributeSequence(c.attribute, c.monochrome, true);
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

TEST(TerminalDisplay, EveryDosColourIsItsTerminalColour) {
  // The PC's sixteen colours as a sixteen-colour terminal names them, foreground then background.
  const char* const kSixteen[16][2] = {
      {"\x1b[30m", "\x1b[40m"},   // black
      {"\x1b[34m", "\x1b[44m"},   // blue
      {"\x1b[32m", "\x1b[42m"},   // green
      {"\x1b[36m", "\x1b[46m"},   // cyan
      {"\x1b[31m", "\x1b[41m"},   // red
      {"\x1b[35m", "\x1b[45m"},   // magenta
      {"\x1b[33m", "\x1b[43m"},   // brown
      {"\x1b[37m", "\x1b[47m"},   // white
      {"\x1b[90m", "\x1b[100m"},  // grey
      {"\x1b[94m", "\x1b[104m"},  // bright blue
      {"\x1b[92m", "\x1b[102m"},  // bright green
      {"\x1b[96m", "\x1b[106m"},  // bright cyan
      {"\x1b[91m", "\x1b[101m"},  // bright red
      {"\x1b[95m", "\x1b[105m"},  // bright magenta
      {"\x1b[93m", "\x1b[103m"},  // yellow
      {"\x1b[97m", "\x1b[107m"},  // bright white
  };
  DisplayOnPty terminal(25, 80);
  const auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  for (int dos = 0; dos < 16; ++dos) {
    SCOPED_TRACE(dos);
    // Blink off, so that the background has all sixteen colours too.
    const std::string onBlack =
        terminal.display.AttributeSequence(static_cast<uint8_t>(dos), false, false);
    EXPECT_TRUE(endsWith(onBlack, std::string(kSixteen[dos][0]) + kSixteen[0][1])) << onBlack;
    const std::string blackOn =
        terminal.display.AttributeSequence(static_cast<uint8_t>(dos << 4), false, false);
    EXPECT_TRUE(endsWith(blackOn, std::string(kSixteen[0][0]) + kSixteen[dos][1])) << blackOn;
  }
}

}  // namespace
}  // namespace varlisk::host

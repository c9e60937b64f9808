// PrintLine's placement rule, wrapping and scrolling, ClearScreen, and the attribute byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "launcher/console/text_attribute.h"
#include "tests/support/console/console_fakes.h"

namespace varlisk {
namespace {

using testing::ConsoleRig;

// Cycles through A to Z, so a text of 100 ends in "V" (99 % 26 = 21). It never holds a blank,
// which lets the test tell text from empty cells.
Text Pattern(size_t length) {
  Text text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

// Rows and columns count from 1. The four text positions are unused when length is 0, and the
// table fills them with zeros.
struct PlacementCase {
  const char* name;
  int row, column;  // cursor before
  size_t length;
  int firstRow, firstColumn;  // where the text's first character ends up (after any scrolling)
  int lastRow, lastColumn;    // and its last
  int afterRow, afterColumn;  // cursor afterwards
};

// Shown by the test runner as the case's name.
void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

class PrintLinePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PrintLinePlacement, PlacesWrapsAndScrolls) {
  const PlacementCase& c = GetParam();
  ConsoleRig rig;
  rig.MarkStatusRow();
  rig.console.LocateCursor(static_cast<int16_t>(c.row), static_cast<int16_t>(c.column));
  const Text text = Pattern(c.length);
  rig.console.PrintLine(text);
  // An empty text has no front or back character to look for; for it only the cursor and row 25
  // are checked.
  if (c.length > 0) {
    EXPECT_EQ(rig.CharacterAt(c.firstRow, c.firstColumn), static_cast<uint8_t>(text.front()));
    EXPECT_EQ(rig.CharacterAt(c.lastRow, c.lastColumn), static_cast<uint8_t>(text.back()));
    // Nothing of the text before its start.
    if (c.firstColumn > 1) {
      // Catches a text that was begun on the right row but too far left: for a start at column 16,
      // column 15 must still be blank.
      EXPECT_EQ(rig.CharacterAt(c.firstRow, c.firstColumn - 1), ' ');
    }
  }
  EXPECT_EQ(rig.console.row(), c.afterRow);
  EXPECT_EQ(rig.console.column(), c.afterColumn);
  EXPECT_EQ(rig.RowText(25), std::string(80, '#'));  // row 25 is never touched
}

// A text stays on the cursor's row if it fits there: from column 16 there are 65 cells, so 65
// characters stay and 66 move down. Only a text longer than a row wraps. From row 24, column 75,
// ten characters scroll once to get a fresh row and again for the closing new line, which leaves
// them on row 23.
INSTANTIATE_TEST_SUITE_P(
    Console, PrintLinePlacement,
    ::testing::Values(PlacementCase{"DoesNotFitMovesToNextRow", 22, 16, 70, 23, 1, 23, 70, 24, 1},
                      PlacementCase{"AtColumnOneStaysThere", 22, 1, 70, 22, 1, 22, 70, 23, 1},
                      PlacementCase{"FitsExactly", 22, 16, 65, 22, 16, 22, 80, 23, 1},
                      PlacementCase{"OneTooMany", 22, 16, 66, 23, 1, 23, 66, 24, 1},
                      PlacementCase{"LongTextWraps", 1, 1, 100, 1, 1, 2, 20, 3, 1},
                      PlacementCase{"FullRowNoBlankRowAfter", 1, 1, 80, 1, 1, 1, 80, 2, 1},
                      PlacementCase{"EmptyTextIsANewLine", 7, 12, 0, 0, 0, 0, 0, 8, 1},
                      PlacementCase{"LastRowScrolls", 24, 1, 10, 23, 1, 23, 10, 24, 1},
                      PlacementCase{"LastRowTooLongScrollsTwice", 24, 75, 10, 23, 1, 23, 10, 24, 1},
                      PlacementCase{"WrapPastLastRowScrolls", 24, 1, 90, 22, 1, 23, 10, 24, 1},
                      PlacementCase{"LongFromMidRowStartsBelow", 5, 10, 150, 6, 1, 7, 70, 8, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The new line after "last" on row 24 scrolls rows 1 to 24 by one: "last" rises to row 23 and
// "first" leaves the screen. The fresh row 24 takes 0x1F, the colours set last, rather than the
// 0x07 the screen started with.
TEST(PrintLine, ScrollingMovesTheWindowUpAndBlanksTheLastRowInTheCurrentColours) {
  ConsoleRig rig;
  rig.MarkStatusRow();
  rig.console.PrintLine("first");
  rig.console.SetColors(15, 1);
  rig.console.LocateCursor(24, 1);
  rig.console.PrintLine("last");
  EXPECT_EQ(rig.RowText(23).substr(0, 5), "last ");
  EXPECT_EQ(rig.RowText(24), std::string(80, ' '));
  EXPECT_EQ(rig.AttributeAt(24, 1), 0x1F);
  EXPECT_NE(rig.RowText(1).substr(0, 5), "first");  // scrolled out of the window
  EXPECT_EQ(rig.RowText(25), std::string(80, '#'));
}

// "abc" covers columns 5 to 7, so columns 4 and 8 are the nearest cells that must keep their old
// attribute. 0x1C is background 1 in the high half and foreground 12 in the low half.
TEST(PrintLine, ChangesOnlyTheCellsWritten) {
  ConsoleRig rig;
  rig.console.SetColors(12, 1);
  rig.console.LocateCursor(3, 5);
  rig.console.PrintLine("abc");
  EXPECT_EQ(rig.AttributeAt(3, 5), 0x1C);
  EXPECT_EQ(rig.AttributeAt(3, 7), 0x1C);
  EXPECT_EQ(rig.AttributeAt(3, 4), 0x07);
  EXPECT_EQ(rig.AttributeAt(3, 8), 0x07);
}

// Each of the eight bytes takes one cell, so the escape stands in column 2 and the carriage return
// in column 6. Ending on row 2 shows that only PrintLine's own new line moved the cursor down; a
// line feed acted upon would have given row 3.
TEST(PrintLine, ControlBytesAreShownAsGlyphs) {
  ConsoleRig rig;
  rig.console.PrintLine(Text("a\x1b[2J\r\n\x07", 8));
  EXPECT_EQ(rig.CharacterAt(1, 2), 0x1B);
  EXPECT_EQ(rig.CharacterAt(1, 6), '\r');
  EXPECT_EQ(rig.console.row(), 2);
}

TEST(ClearScreen, FillsRowsOneToTwentyFourAndHomesTheCursor) {
  ConsoleRig rig;
  // 0x4E differs from both the starting colours and the 0x1F used for clearing, so a clear that
  // reached row 25 would show in its attribute as well as its text.
  rig.MarkStatusRow(0x4E);
  rig.console.PrintLine("something");
  rig.console.SetColors(15, 1);
  rig.console.ClearScreen();
  for (int row = 1; row <= 24; ++row) {
    ASSERT_EQ(rig.RowText(row), std::string(80, ' '));
    ASSERT_EQ(rig.AttributeAt(row, 1), 0x1F);
    ASSERT_EQ(rig.AttributeAt(row, 80), 0x1F);
  }
  EXPECT_EQ(rig.RowText(25), std::string(80, '#'));
  EXPECT_EQ(rig.AttributeAt(25, 1), 0x4E);
  EXPECT_EQ(rig.console.row(), 1);
  EXPECT_EQ(rig.console.column(), 1);
}

struct AttributeCase {
  int16_t foreground, background;
  uint8_t attribute;
};

// Shown by the test runner: the two colours and the attribute byte they make.
std::string CaseName(const AttributeCase& c) {
  // Room for two hex digits and the closing NUL.
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", c.attribute);
  return "Fore" + std::to_string(c.foreground) + "Back" + std::to_string(c.background) + "Is" + hex;
}
void PrintTo(const AttributeCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class AttributeByte : public ::testing::TestWithParam<AttributeCase> {};

// Checks the byte twice: from the function itself, and in the screen cell after SetColors and
// PrintLine, so the console cannot drift from the function.
TEST_P(AttributeByte, FromForegroundAndBackground) {
  const AttributeCase& c = GetParam();
  EXPECT_EQ(TextAttribute(c.foreground, c.background), c.attribute);
  ConsoleRig rig;
  rig.console.SetColors(c.foreground, c.background);
  rig.console.PrintLine("x");
  EXPECT_EQ(rig.AttributeAt(1, 1), c.attribute);
}

// All the cases fit one sum: foreground bits 0 to 3, plus the background's low three bits times
// 16, plus 0x80 when the foreground is 16 or more. For 20 on 4 that is 0x04 + 0x40 + 0x80 = 0xC4.
INSTANTIATE_TEST_SUITE_P(Console, AttributeByte,
                         ::testing::Values(AttributeCase{7, 0, 0x07}, AttributeCase{15, 1, 0x1F},
                                           AttributeCase{12, 1, 0x1C}, AttributeCase{15, 0, 0x0F},
                                           AttributeCase{0, 7, 0x70},
                                           // Background AND 7: bright backgrounds lose bit 3.
                                           AttributeCase{1, 9, 0x11}, AttributeCase{7, 15, 0x77},
                                           // 16 and up blink.
                                           AttributeCase{16, 0, 0x80}, AttributeCase{20, 4, 0xC4},
                                           AttributeCase{31, 15, 0xFF}),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace varlisk

/*
 * Runs the emulated BIOS's video, keyboard and timer services and checks them against the bytes
 * they leave in machine memory as well as against their own getters. Each test puts a new Bios on
 * a new TestMachine and, where drawing or typing matters, passes in a RecordingDisplay or
 * ScriptedKeys. Present hands over the active page with marks for what was written since the
 * previous Present, so tests that look for single marks call it once beforehand to use up those of
 * the mode set. Waits run on the machine's fake clock, so their end can be checked to the
 * microsecond.
 */
#include "platform/bios/bios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "tests/support/console/console_fakes.h"
#include "tests/support/platform/test_machine.h"

namespace varlisk {
namespace {

using testing::ScriptedKeys;
using testing::TestMachine;

// Keeps the frames the BIOS hands to the display.
class RecordingDisplay final : public host::Display {
 public:
  void Show(const host::DisplayFrame& frame) override {
    // Both byte ranges are copied into vectors owned by the recorder, so an earlier frame can
    // still be compared after later writes and further Present calls.
    frames.push_back(Frame{std::vector<uint8_t>(frame.cells.begin(), frame.cells.end()),
                           std::vector<uint8_t>(frame.written.begin(), frame.written.end()),
                           frame.columns, frame.monochrome, frame.cursorRow, frame.cursorColumn,
                           frame.cursorVisible});
  }
  // Two bytes per cell in cells, character then attribute, but one flag per cell in written. Both
  // run row by row, so the cell at row 2, column 3 of an 80-column frame has its flag at 163 and
  // its character at 326.
  struct Frame {
    std::vector<uint8_t> cells;
    std::vector<uint8_t> written;
    int columns;
    bool monochrome;
    int cursorRow, cursorColumn;
    bool cursorVisible;
  };
  std::vector<Frame> frames;
};

// Reads through machine memory and not through Bios, so a check made with it sees what a program
// peeking at the data area would see.
uint8_t DataByte(const Machine& machine, uint16_t offset) {
  return machine.memory.Read8(bios_data::Address(offset));
}

// The mode asked for and the mode in force differ where the adapter cannot show the request: a
// monochrome adapter asked for 3 ends in 7, and a colour one asked for 7 stays in 3. Only the
// second leaves the screen uncleared.
struct ModeCase {
  VideoAdapter adapter;
  uint8_t requested;
  uint8_t mode;  // what is in force afterwards
  uint8_t columns;
  uint8_t pages;
  uint16_t segment;
  bool clears = true;
};

// Shown by the test runner: the adapter, the mode asked for and the mode in force.
std::string CaseName(const ModeCase& c) {
  // Test names must be unique within the suite and made of letters and digits, hence results such
  // as ColourAsks7Gets3.
  return std::string(c.adapter == VideoAdapter::kColour ? "Colour" : "Monochrome") + "Asks" +
         std::to_string(c.requested) + "Gets" + std::to_string(c.mode);
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModeCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class VideoModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VideoModes, ModeSetsColumnsPagesAndBuffer) {
  const ModeCase& c = GetParam();
  TestMachine test;
  Bios bios(test.machine, BiosSettings{c.adapter});
  // A marker that differs from a blank in both character and attribute, so the last check can tell
  // a cleared screen from a kept one.
  bios.video.WriteCell(0, 3, 4, Cell{'x', 0x1F});
  bios.video.SetMode(c.requested);
  EXPECT_EQ(bios.video.Mode(), c.mode);
  EXPECT_EQ(DataByte(test.machine, bios_data::kVideoMode), c.mode);
  EXPECT_EQ(bios.video.Columns(), c.columns);
  EXPECT_EQ(bios.video.PageCount(), c.pages);
  EXPECT_EQ(bios.video.BufferSegment(), c.segment);
  // A mode switch clears the screen; a refused one leaves it.
  const Cell expected = c.clears ? Cell{' ', 0x07} : Cell{'x', 0x1F};
  EXPECT_EQ(bios.video.ReadCell(0, 3, 4), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bios, VideoModes,
    ::testing::Values(ModeCase{VideoAdapter::kColour, 0, 0, 40, 8, 0xB800},
                      ModeCase{VideoAdapter::kColour, 1, 1, 40, 8, 0xB800},
                      ModeCase{VideoAdapter::kColour, 2, 2, 80, 4, 0xB800},
                      ModeCase{VideoAdapter::kColour, 3, 3, 80, 4, 0xB800},
                      // A colour adapter cannot show mode 7; nothing changes.
                      ModeCase{VideoAdapter::kColour, 7, 3, 80, 4, 0xB800, false},
                      ModeCase{VideoAdapter::kMonochrome, 7, 7, 80, 1, 0xB000},
                      ModeCase{VideoAdapter::kMonochrome, 3, 7, 80, 1, 0xB000}),
    [](const auto& info) { return CaseName(info.param); });

// What a mode set leaves where a program can read it: every cell of the adapter's memory blank
// in white on black, nothing outside it touched, the video part of the data area as the mode
// has it, and the whole visible page to be drawn.
struct ModeDataCase {
  // A page is larger than its visible cells: 40 x 25 x 2 is 2000 bytes in a page of 0x800 (2048),
  // and 80 x 25 x 2 is 4000 in one of 0x1000 (4096). bufferBytes covers all pages together, so
  // 0x4000 is eight small pages or four large ones.
  VideoAdapter adapter;
  uint8_t mode;
  uint16_t pageSize;
  uint16_t bufferBytes;
  uint16_t cursorShape;
  uint16_t crtcPort;
  uint8_t modeSelect;
};

class ModeSetContents : public ::testing::TestWithParam<ModeDataCase> {};

// The range, end excluded, spans the buffers of both adapters, so a clear that lands in the other
// adapter's buffer is noticed too.
constexpr uint32_t kAdapterMemoryStart = 0xB0000;
constexpr uint32_t kAdapterMemoryEnd = 0xC0000;
// Differs from both bytes of a blank cell, 0x20 and 0x07, so a byte that was missed cannot pass
// for a cleared one.
constexpr uint8_t kStale = 0xA5;

uint16_t DataWord(const Machine& machine, uint16_t offset) {
  return machine.memory.Read16(bios_data::Address(offset));
}

TEST_P(ModeSetContents, ClearsAllAdapterMemoryAndSetsTheDataArea) {
  const ModeDataCase& c = GetParam();
  TestMachine test;
  RecordingDisplay display;
  Bios bios(test.machine, BiosSettings{c.adapter}, &display);
  Memory& memory = test.machine.memory;
  // Filled after the Bios is built, so that blanks found later can only come from the SetMode call
  // under test.
  memory.Fill(kAdapterMemoryStart, kAdapterMemoryEnd - kAdapterMemoryStart, kStale);
  // Cursors, cursor visibility and active page are all moved off their starting values first;
  // otherwise the zeros and the cursor shape checked below could be leftovers. The monochrome
  // adapter has one page, so there the page switch is skipped.
  for (int page = 0; page < 8; ++page) bios.video.SetCursor(page, CursorPosition{3, 9});
  bios.video.SetCursorVisible(false);
  if (bios.video.PageCount() > 1) bios.video.SelectPage(1);
  bios.video.SetMode(c.mode);

  const uint32_t base = c.adapter == VideoAdapter::kColour ? 0xB8000 : 0xB0000;
  for (uint32_t at = kAdapterMemoryStart; at < kAdapterMemoryEnd; at += 2) {
    // The words are little-endian: a blank cell has ' ' (0x20) at the even address and 0x07 after
    // it, which reads as 0x0720. An untouched word reads as 0xA5A5. The padding behind each page's
    // visible cells counts as buffer and must be blank as well.
    const bool inBuffer = at >= base && at < base + c.bufferBytes;
    ASSERT_EQ(memory.Read16(at), inBuffer ? 0x0720 : kStale * 0x0101) << std::hex << at;
  }
  EXPECT_EQ(DataByte(test.machine, bios_data::kVideoMode), c.mode);
  EXPECT_EQ(DataWord(test.machine, bios_data::kVideoColumns), c.pageSize == 0x800 ? 40 : 80);
  EXPECT_EQ(DataWord(test.machine, bios_data::kVideoPageSize), c.pageSize);
  EXPECT_EQ(DataWord(test.machine, bios_data::kVideoPageOffset), 0);
  // The data area has eight cursor words whatever the mode, and all must be reset, even those of
  // pages that the new mode lacks.
  for (int page = 0; page < 8; ++page) {
    EXPECT_EQ(DataWord(test.machine, bios_data::kCursorPositions + page * 2), 0) << page;
  }
  EXPECT_EQ(DataWord(test.machine, bios_data::kCursorShape), c.cursorShape);
  EXPECT_EQ(DataByte(test.machine, bios_data::kActivePage), 0);
  EXPECT_EQ(DataWord(test.machine, bios_data::kCrtcPort), c.crtcPort);
  EXPECT_EQ(DataByte(test.machine, bios_data::kModeSelect), c.modeSelect);

  bios.video.Present();
  ASSERT_EQ(display.frames.size(), 1u);
  const auto& frame = display.frames[0];
  // A frame carries visible cells only, without the page's padding: 1000 cells in 2000 bytes, or
  // 2000 cells in 4000 bytes.
  const size_t cells = 25u * (c.pageSize == 0x800 ? 40 : 80);
  ASSERT_EQ(frame.cells.size(), cells * 2);
  EXPECT_EQ(std::count(frame.written.begin(), frame.written.end(), 1), cells);
  for (size_t cell = 0; cell < cells; ++cell) {
    ASSERT_EQ(frame.cells[cell * 2], ' ');
    ASSERT_EQ(frame.cells[cell * 2 + 1], 0x07);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bios, ModeSetContents,
    ::testing::Values(ModeDataCase{VideoAdapter::kColour, 0, 0x800, 0x4000, 0x0607, 0x3D4, 0x2C},
                      ModeDataCase{VideoAdapter::kColour, 1, 0x800, 0x4000, 0x0607, 0x3D4, 0x28},
                      ModeDataCase{VideoAdapter::kColour, 2, 0x1000, 0x4000, 0x0607, 0x3D4, 0x2D},
                      ModeDataCase{VideoAdapter::kColour, 3, 0x1000, 0x4000, 0x0607, 0x3D4, 0x29},
                      ModeDataCase{VideoAdapter::kMonochrome, 7, 0x1000, 0x1000, 0x0B0C, 0x3B4,
                                   0x29}),
    [](const auto& info) {
      return std::string(info.param.adapter == VideoAdapter::kColour ? "Colour" : "Monochrome") +
             "Mode" + std::to_string(info.param.mode);
    });

// One cell written: exactly its two bytes change, in the page and place the mode gives it, and
// it alone is to be drawn; a place the mode does not have changes nothing.
struct CellWriteCase {
  // Several rows share an adapter and mode, so each brings its own test name. The address is the
  // linear one of the character byte; the attribute lies one byte above it.
  const char* name;
  VideoAdapter adapter;
  uint8_t mode;
  uint8_t page, row, column;
  std::optional<uint32_t> address;  // none: ignored
};

class CellWrites : public ::testing::TestWithParam<CellWriteCase> {};

TEST_P(CellWrites, ChangeOnlyTheirCell) {
  const CellWriteCase& c = GetParam();
  TestMachine test;
  RecordingDisplay display;
  Bios bios(test.machine, BiosSettings{c.adapter}, &display);
  bios.video.SetMode(c.mode);
  // A mark shows up only for the page in view, so the target page is selected if the mode has it.
  // The Present that follows uses up the marks of the mode set and page switch, leaving only those
  // of WriteCell for the second frame.
  if (c.page < bios.video.PageCount()) bios.video.SelectPage(c.page);
  bios.video.Present();
  const std::vector<uint8_t> before =
      test.machine.memory.Bytes(kAdapterMemoryStart, kAdapterMemoryEnd - kAdapterMemoryStart);

  bios.video.WriteCell(c.page, c.row, c.column, Cell{'Z', 0x4E});
  // The whole adapter range is compared and not just the target, so a stray write to another page
  // or to the other adapter's buffer fails the test.
  std::vector<uint8_t> expected = before;
  if (c.address) {
    expected[*c.address - kAdapterMemoryStart] = 'Z';
    expected[*c.address - kAdapterMemoryStart + 1] = 0x4E;
    EXPECT_EQ(bios.video.ReadCell(c.page, c.row, c.column), (Cell{'Z', 0x4E}));
  }
  EXPECT_EQ(test.machine.memory.Bytes(kAdapterMemoryStart, kAdapterMemoryEnd - kAdapterMemoryStart),
            expected);

  bios.video.Present();
  // An ignored write must still yield a second frame, one without marks. If none were handed over,
  // back() would be the first frame, which is fully marked, and the comparison would fail.
  const auto& frame = display.frames.back();
  std::vector<uint8_t> written(frame.written.size(), 0);
  if (c.address) written[static_cast<size_t>(c.row) * frame.columns + c.column] = 1;
  EXPECT_EQ(frame.written, written);
}

// Rows, columns and pages count from 0, so row 25, column 80 and page 4 are the first ones outside
// an 80-column colour mode. The last cell of its last page is number 24 * 80 + 79 = 1999, at
// 0xB8000 + 0x3000 + 3998 = 0xBBF9E.
INSTANTIATE_TEST_SUITE_P(
    Bios, CellWrites,
    ::testing::Values(
        CellWriteCase{"Colour80FirstCell", VideoAdapter::kColour, 3, 0, 0, 0, 0xB8000},
        CellWriteCase{"Colour80LastCellOfLastPage", VideoAdapter::kColour, 3, 3, 24, 79,
                      0xB8000 + 3 * 0x1000 + (24 * 80 + 79) * 2},
        CellWriteCase{"Colour80NoFifthPage", VideoAdapter::kColour, 3, 4, 0, 0, std::nullopt},
        CellWriteCase{"Colour80NoRow26", VideoAdapter::kColour, 2, 0, 25, 0, std::nullopt},
        CellWriteCase{"Colour80NoColumn81", VideoAdapter::kColour, 3, 0, 0, 80, std::nullopt},
        CellWriteCase{"Colour40LastCellOfLastPage", VideoAdapter::kColour, 1, 7, 24, 39,
                      0xB8000 + 7 * 0x800 + (24 * 40 + 39) * 2},
        CellWriteCase{"Colour40NoColumn41", VideoAdapter::kColour, 0, 2, 3, 40, std::nullopt},
        CellWriteCase{"MonochromeLastCell", VideoAdapter::kMonochrome, 7, 0, 24, 79,
                      0xB0000 + (24 * 80 + 79) * 2},
        CellWriteCase{"MonochromeNoSecondPage", VideoAdapter::kMonochrome, 7, 1, 0, 0,
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's cells, and only they, change and are to be drawn, on the active page alone; a
// corner past the screen's edge stops at it.
TEST(BiosVideo, ScrollUpChangesAndMarksOnlyTheWindowOfTheActivePage) {
  TestMachine test;
  RecordingDisplay display;
  Bios bios(test.machine, {}, &display);
  for (uint8_t page = 0; page < 2; ++page) {
    for (uint8_t row = 0; row < 25; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        // The character encodes the row and the attribute the column, so a cell that ends up in
        // the wrong place in either direction is recognised.
        bios.video.WriteCell(page, row, column,
                             Cell{static_cast<uint8_t>('A' + row), static_cast<uint8_t>(column)});
      }
    }
  }
  bios.video.SelectPage(1);
  bios.video.Present();
  const std::vector<uint8_t> pageZero = test.machine.memory.Bytes(0xB8000, 0x1000);
  // The lower right corner (40, 200) is cut to (24, 79), which leaves a window of rows 20 to 24
  // and columns 70 to 79.
  bios.video.ScrollUp(2, 0x1F, CursorPosition{20, 70}, CursorPosition{40, 200});
  EXPECT_EQ(test.machine.memory.Bytes(0xB8000, 0x1000), pageZero);
  bios.video.Present();
  const auto& frame = display.frames.back();
  for (uint8_t row = 0; row < 25; ++row) {
    for (uint8_t column = 0; column < 80; ++column) {
      const bool inWindow = row >= 20 && column >= 70;
      Cell expected{static_cast<uint8_t>('A' + row), column};
      // Scrolling by 2 fills rows 20 to 22 from rows 22 to 24, so row 20 shows 'W' instead of 'U'.
      // Rows 23 and 24 have no source inside the window and become blanks in the given attribute
      // 0x1F.
      if (inWindow) {
        expected =
            row + 2 <= 24 ? Cell{static_cast<uint8_t>('A' + row + 2), column} : Cell{' ', 0x1F};
      }
      // The unary plus makes the stream print the uint8_t values as numbers, not as characters.
      ASSERT_EQ(bios.video.ReadCell(1, row, column), expected) << +row << "," << +column;
      ASSERT_EQ(frame.written[row * 80 + column], inWindow ? 1 : 0) << +row << "," << +column;
    }
  }
}

TEST(BiosVideo, CellsLiveInVideoMemoryOfTheActivePage) {
  TestMachine test;
  Bios bios(test.machine);
  bios.video.WriteCell(0, 1, 2, Cell{'A', 0x1F});
  // Row 1, column 2 is cell 82, and at two bytes per cell that gives 0xB80A4.
  const uint32_t address = 0xB8000 + (1 * 80 + 2) * 2;
  EXPECT_EQ(test.machine.memory.Read8(address), 'A');
  EXPECT_EQ(test.machine.memory.Read8(address + 1), 0x1F);
  // What the program writes there directly is what the BIOS reads back.
  test.machine.memory.Write8(address + 2, 'B');
  EXPECT_EQ(bios.video.ReadCell(0, 1, 3).character, 'B');
  // Page 1 starts 4 KiB further on.
  bios.video.WriteCell(1, 0, 0, Cell{'P', 0x07});
  EXPECT_EQ(test.machine.memory.Read8(0xB9000), 'P');
}

TEST(BiosVideo, MonochromeCellsAtB000) {
  TestMachine test;
  Bios bios(test.machine, BiosSettings{VideoAdapter::kMonochrome});
  bios.video.WriteCell(0, 0, 0, Cell{'M', 0x70});
  EXPECT_EQ(test.machine.memory.Read8(0xB0000), 'M');
  // Bits 4 and 5 of the equipment word, both set, tell programs that the display is monochrome.
  EXPECT_EQ(test.machine.memory.Read16(bios_data::Address(bios_data::kEquipment)) & 0x30, 0x30);
}

TEST(BiosVideo, ScrollUpMovesRowsOfTheWindowOnly) {
  TestMachine test;
  Bios bios(test.machine);
  for (uint8_t row = 0; row < 25; ++row) {
    bios.video.WriteCell(0, row, 0, Cell{static_cast<uint8_t>('a' + row), 0x07});
  }
  // The window ends at row 23. Row 22 therefore takes the 'x' of row 23, row 23 becomes blank, and
  // row 24 keeps its 'y' instead of being pulled up.
  bios.video.ScrollUp(1, 0x1F, CursorPosition{0, 0}, CursorPosition{23, 79});
  EXPECT_EQ(bios.video.ReadCell(0, 0, 0).character, 'b');
  EXPECT_EQ(bios.video.ReadCell(0, 22, 0).character, 'x');
  EXPECT_EQ(bios.video.ReadCell(0, 23, 0), (Cell{' ', 0x1F}));
  EXPECT_EQ(bios.video.ReadCell(0, 24, 0).character, 'y');
  // Lines 0 blanks the whole window.
  bios.video.ScrollUp(0, 0x4E, CursorPosition{2, 0}, CursorPosition{3, 79});
  EXPECT_EQ(bios.video.ReadCell(0, 2, 5), (Cell{' ', 0x4E}));
  // Row 4 got its 'f' from row 5 in the first scroll; it lies just below the blanked window and
  // must keep it.
  EXPECT_EQ(bios.video.ReadCell(0, 4, 0).character, 'f');
}

TEST(BiosVideo, CursorPerPageInTheDataArea) {
  TestMachine test;
  Bios bios(test.machine);
  bios.video.SetCursor(0, CursorPosition{5, 7});
  bios.video.SetCursor(2, CursorPosition{1, 1});
  EXPECT_EQ(bios.video.Cursor(0), (CursorPosition{5, 7}));
  // Each page has one word with the column in the low byte and the row in the high byte, so row 5,
  // column 7 is stored as 7 and then 5.
  EXPECT_EQ(DataByte(test.machine, bios_data::kCursorPositions), 7);
  EXPECT_EQ(DataByte(test.machine, bios_data::kCursorPositions + 1), 5);
  EXPECT_EQ(bios.video.Cursor(2), (CursorPosition{1, 1}));
  bios.video.SetCursorVisible(false);
  EXPECT_FALSE(bios.video.CursorVisible());
  bios.video.SetCursorVisible(true);
  EXPECT_TRUE(bios.video.CursorVisible());
}

TEST(BiosVideo, PresentShowsTheActivePageAndWhatWasWrittenSince) {
  TestMachine test;
  RecordingDisplay display;
  Bios bios(test.machine, {}, &display);
  bios.video.Present();
  bios.video.WriteCell(0, 0, 1, Cell{' ', 0x07});  // the same value it had: still written
  bios.video.SetCursor(0, CursorPosition{2, 3});
  bios.video.Present();
  ASSERT_EQ(display.frames.size(), 2u);
  const auto& first = display.frames[0];
  EXPECT_EQ(first.cells.size(), 80u * 25 * 2);
  EXPECT_EQ(first.written[0], 1);  // everything is new after the mode set
  const auto& second = display.frames[1];
  EXPECT_EQ(second.written[0], 0);
  EXPECT_EQ(second.written[1], 1);
  EXPECT_EQ(second.cursorRow, 2);
  EXPECT_EQ(second.cursorColumn, 3);
  bios.video.SelectPage(1);
  bios.video.WriteCell(1, 0, 0, Cell{'Q', 0x07});
  bios.video.Present();
  EXPECT_EQ(display.frames[2].cells[0], 'Q');
  EXPECT_EQ(display.frames[2].written[5], 1);  // the whole page came into view
}

TEST(BiosKeyboard, BufferHoldsFifteenKeysInOrderWithPeekAndTake) {
  TestMachine test;
  ScriptedKeys keys;
  // Twenty keys, 'a' to 't', are more than the buffer can hold at once. In the key word the
  // character is the low byte and the 0x10 given here the high byte, so the first one reads
  // 0x1061.
  for (int i = 0; i < 20; ++i) keys.Press(host::KeyStroke{static_cast<uint8_t>('a' + i), 0x10});
  Bios bios(test.machine, {}, nullptr, &keys);
  ASSERT_EQ(bios.keyboard.Peek(), uint16_t{0x1000 | 'a'});
  EXPECT_EQ(bios.keyboard.Peek(), uint16_t{0x1000 | 'a'});  // peeking leaves it
  EXPECT_EQ(keys.left(), 5u);                               // 15 went into the buffer
  EXPECT_EQ(bios.keyboard.WaitDescriptor(), -1);            // full: nothing more is read
  // Taking keys makes room, and the five still waiting in the source move up behind the others.
  // All twenty must come out in order, with the mask removing the high byte.
  std::string typed;
  while (const auto key = bios.keyboard.TakeIfAny()) typed += static_cast<char>(*key & 0xFF);
  EXPECT_EQ(typed, "abcdefghijklmnopqrst");
  EXPECT_TRUE(bios.keyboard.Ended());
  EXPECT_EQ(bios.WaitForKey(), 0);  // the end of input never waits
}

TEST(BiosKeyboard, DiscardDropsTypeAhead) {
  TestMachine test;
  ScriptedKeys keys("abc");
  // This key arrives one second later, so Discard, called at time 0, drops "abc" but cannot touch
  // it.
  keys.Type("d", 1'000'000);
  Bios bios(test.machine, {}, nullptr, &keys);
  bios.keyboard.Discard();
  EXPECT_FALSE(bios.keyboard.Peek());
  EXPECT_EQ(bios.WaitForKey(), 'd');  // the wait runs the fake clock up to the next key
  EXPECT_EQ(test.clock.NowMicros(), 1'000'000);
}

// A tick lasts about 54,925.4 microseconds and only whole ticks count, so the cases at 54,924 and
// 54,926 stand on either side of the first one.
struct TickCase {
  int64_t micros;
  uint32_t ticks;
};

// Shown by the test runner: the time since midnight and the ticks it makes.
std::string CaseName(const TickCase& c) {
  return std::to_string(c.micros) + "MicrosAre" + std::to_string(c.ticks) + "Ticks";
}
void PrintTo(const TickCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class TickCount : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickCount, CountsAt18Point2Hertz) {
  TestMachine test;
  Bios bios(test.machine);
  test.clock.Advance(GetParam().micros);
  EXPECT_EQ(bios.timer.Ticks(), GetParam().ticks);
  // The word at kTickCount holds just the low half of the count. After an hour, 65,543 ticks leave
  // 65,543 - 65,536 = 7 there.
  EXPECT_EQ(test.machine.memory.Read16(bios_data::Address(bios_data::kTickCount)),
            GetParam().ticks & 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Bios, TickCount,
                         ::testing::Values(TickCase{0, 0}, TickCase{54'924, 0}, TickCase{54'926, 1},
                                           TickCase{1'000'000, 18}, TickCase{10'000'000, 182},
                                           TickCase{3'600'000'000, 65'543}),
                         [](const auto& info) { return CaseName(info.param); });

TEST(BiosTimer, WaitForTicksIdlesUntilTheTickComes) {
  TestMachine test;
  Bios bios(test.machine);
  bios.WaitForTicks(18);
  EXPECT_EQ(bios.timer.Ticks(), 18u);
  // The clock must stand exactly at the start of tick 18, so the wait neither ends early nor
  // oversleeps.
  EXPECT_EQ(test.clock.NowMicros(), BiosTimer::MicrosOfTick(18));
  EXPECT_LE(test.waiter.waits(), 2);  // one sleep, not a busy loop
}

}  // namespace
}  // namespace varlisk

#include "platform/bios/bios.h"

#include <gtest/gtest.h>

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
    frames.push_back(Frame{std::vector<uint8_t>(frame.cells.begin(), frame.cells.end()),
                           std::vector<uint8_t>(frame.written.begin(), frame.written.end()),
                           frame.columns, frame.monochrome, frame.cursorRow, frame.cursorColumn,
                           frame.cursorVisible});
  }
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

uint8_t DataByte(const Machine& machine, uint16_t offset) {
  return machine.memory.Read8(bios_data::Address(offset));
}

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
  return std::string(c.adapter == VideoAdapter::kColour ? "Colour" : "Monochrome") + "Asks" +
         std::to_string(c.requested) + "Gets" + std::to_string(c.mode);
}
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << CaseName(c);
}

class VideoModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VideoModes, ModeSetsColumnsPagesAndBuffer) {
  const ModeCase& c = GetParam();
  TestMachine test;
  Bios bios(test.machine, BiosSettings{c.adapter});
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

TEST(BiosVideo, CellsLiveInVideoMemoryOfTheActivePage) {
  TestMachine test;
  Bios bios(test.machine);
  bios.video.WriteCell(0, 1, 2, Cell{'A', 0x1F});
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
  EXPECT_EQ(test.machine.memory.Read16(bios_data::Address(bios_data::kEquipment)) & 0x30, 0x30);
}

TEST(BiosVideo, ScrollUpMovesRowsOfTheWindowOnly) {
  TestMachine test;
  Bios bios(test.machine);
  for (uint8_t row = 0; row < 25; ++row) {
    bios.video.WriteCell(0, row, 0, Cell{static_cast<uint8_t>('a' + row), 0x07});
  }
  bios.video.ScrollUp(1, 0x1F, CursorPosition{0, 0}, CursorPosition{23, 79});
  EXPECT_EQ(bios.video.ReadCell(0, 0, 0).character, 'b');
  EXPECT_EQ(bios.video.ReadCell(0, 22, 0).character, 'x');
  EXPECT_EQ(bios.video.ReadCell(0, 23, 0), (Cell{' ', 0x1F}));
  EXPECT_EQ(bios.video.ReadCell(0, 24, 0).character, 'y');
  // Lines 0 blanks the whole window.
  bios.video.ScrollUp(0, 0x4E, CursorPosition{2, 0}, CursorPosition{3, 79});
  EXPECT_EQ(bios.video.ReadCell(0, 2, 5), (Cell{' ', 0x4E}));
  EXPECT_EQ(bios.video.ReadCell(0, 4, 0).character, 'f');
}

TEST(BiosVideo, CursorPerPageInTheDataArea) {
  TestMachine test;
  Bios bios(test.machine);
  bios.video.SetCursor(0, CursorPosition{5, 7});
  bios.video.SetCursor(2, CursorPosition{1, 1});
  EXPECT_EQ(bios.video.Cursor(0), (CursorPosition{5, 7}));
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
  for (int i = 0; i < 20; ++i) keys.Press(host::KeyStroke{static_cast<uint8_t>('a' + i), 0x10});
  Bios bios(test.machine, {}, nullptr, &keys);
  ASSERT_EQ(bios.keyboard.Peek(), uint16_t{0x1000 | 'a'});
  EXPECT_EQ(bios.keyboard.Peek(), uint16_t{0x1000 | 'a'});  // peeking leaves it
  EXPECT_EQ(keys.left(), 5u);                               // 15 went into the buffer
  EXPECT_EQ(bios.keyboard.WaitDescriptor(), -1);            // full: nothing more is read
  std::string typed;
  while (const auto key = bios.keyboard.TakeIfAny()) typed += static_cast<char>(*key & 0xFF);
  EXPECT_EQ(typed, "abcdefghijklmnopqrst");
  EXPECT_TRUE(bios.keyboard.Ended());
  EXPECT_EQ(bios.WaitForKey(), 0);  // the end of input never waits
}

TEST(BiosKeyboard, DiscardDropsTypeAhead) {
  TestMachine test;
  ScriptedKeys keys("abc");
  keys.Type("d", 1'000'000);
  Bios bios(test.machine, {}, nullptr, &keys);
  bios.keyboard.Discard();
  EXPECT_FALSE(bios.keyboard.Peek());
  EXPECT_EQ(bios.WaitForKey(), 'd');  // the wait runs the fake clock up to the next key
  EXPECT_EQ(test.clock.NowMicros(), 1'000'000);
}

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
  EXPECT_EQ(test.clock.NowMicros(), BiosTimer::MicrosOfTick(18));
  EXPECT_LE(test.waiter.waits(), 2);  // one sleep, not a busy loop
}

}  // namespace
}  // namespace varlisk

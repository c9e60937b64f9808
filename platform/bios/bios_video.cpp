/*
 * Keeps a text screen in the machine's memory and hands the active page to the display back end.
 * The page size and cursor shape are read back from the BIOS data area on use, so a change made
 * there takes effect here. Beside the buffer, written_ holds one flag per cell: mode changes, page
 * changes, cell writes and scrolls set flags, and Present passes those of the shown page on with
 * the frame and then clears them.
 */
#include "platform/bios/bios_video.h"

#include <algorithm>
#include <cstring>

#include "platform/bios/bios_data_area.h"

namespace varlisk {
namespace {

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonochromeSegment = 0xB000;
constexpr uint32_t kColourBufferBytes = 16 * 1024;
constexpr uint32_t kMonochromeBufferBytes = 4 * 1024;
constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kMonochromeCrtc = 0x3B4;
// The mode control register's value per mode: bit 0 80 columns, bit 2 colour burst off, bit 3
// video on, bit 5 attribute bit 7 blinks.
constexpr uint8_t kModeSelect[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
constexpr uint8_t kModeBlink = 0x20;
// Cursor scan lines: start line high, end line low; start line bit 5 switches the cursor off.
constexpr uint16_t kColourCursorShape = 0x0607;
constexpr uint16_t kMonochromeCursorShape = 0x0B0C;
constexpr uint16_t kCursorOff = 0x2000;
constexpr uint16_t kBlankCell = 0x0720;  // a blank in white on black
constexpr uint16_t kEquipmentVideoBits = 0x30;
constexpr uint16_t kEquipmentColour80 = 0x20;
constexpr uint16_t kEquipmentMonochrome = 0x30;

bool IsTextMode(uint8_t mode) {
  return mode <= video_mode::kText80Colour;
}

}  // namespace

BiosVideo::BiosVideo(Memory& memory, VideoAdapter adapter, host::Display& display)
    : memory_(memory), adapter_(adapter), display_(display) {
  // One flag per two-byte cell: 8,192 on the colour adapter, 2,048 on the monochrome one. The size
  // must be set before SetMode runs, which only refills the flags that exist.
  written_.assign(BufferBytes() / 2, 1);
  const uint16_t equipment = memory_.Read16(bios_data::Address(bios_data::kEquipment));
  // Only the two video mode bits are replaced; the rest of the equipment word stays as it was.
  memory_.Write16(
      bios_data::Address(bios_data::kEquipment),
      static_cast<uint16_t>((equipment & ~kEquipmentVideoBits) |
                            (Monochrome() ? kEquipmentMonochrome : kEquipmentColour80)));
  memory_.Write8(bios_data::Address(bios_data::kVideoMode), 0xFF);
  SetMode(Monochrome() ? video_mode::kMonochrome : video_mode::kText80Colour);
}

uint32_t BiosVideo::BufferBytes() const {
  return Monochrome() ? kMonochromeBufferBytes : kColourBufferBytes;
}

uint16_t BiosVideo::BufferSegment() const {
  return Monochrome() ? kMonochromeSegment : kColourSegment;
}

// A mode that is neither a text mode nor the monochrome one changes nothing. An accepted call puts
// all cursors at the top left, selects page 0 and blanks the whole buffer, every page of it, even
// when the mode stays the same.
void BiosVideo::SetMode(uint8_t mode) {
  if (!IsTextMode(mode) && mode != video_mode::kMonochrome) return;
  // The monochrome adapter has one mode; the colour adapter cannot show it.
  if (Monochrome()) mode = video_mode::kMonochrome;
  if (!Monochrome() && mode == video_mode::kMonochrome) return;
  const bool wide = mode >= video_mode::kText80Mono;
  const uint16_t columns = wide ? 80 : 40;
  // Pages are rounded up to a power of two: 25 rows of 80 cells take 4,000 bytes and get 4,096,
  // and rows of 40 cells take 2,000 and get 2,048.
  const uint16_t pageSize = wide ? 0x1000 : 0x800;
  memory_.Write8(bios_data::Address(bios_data::kVideoMode), mode);
  memory_.Write16(bios_data::Address(bios_data::kVideoColumns), columns);
  memory_.Write16(bios_data::Address(bios_data::kVideoPageSize), pageSize);
  memory_.Write16(bios_data::Address(bios_data::kVideoPageOffset), 0);
  for (int page = 0; page < 8; ++page) {
    memory_.Write16(bios_data::Address(bios_data::kCursorPositions + page * 2), 0);
  }
  memory_.Write16(bios_data::Address(bios_data::kCursorShape),
                  Monochrome() ? kMonochromeCursorShape : kColourCursorShape);
  memory_.Write8(bios_data::Address(bios_data::kActivePage), 0);
  memory_.Write16(bios_data::Address(bios_data::kCrtcPort),
                  Monochrome() ? kMonochromeCrtc : kColourCrtc);
  memory_.Write8(bios_data::Address(bios_data::kModeSelect), kModeSelect[mode]);
  FillCells(static_cast<uint32_t>(BufferSegment()) << 4, BufferBytes() / 2, kBlankCell);
  std::fill(written_.begin(), written_.end(), 1);
}

// Does not touch written_, so the callers set the flags themselves.
void BiosVideo::FillCells(uint32_t address, uint32_t count, uint16_t cell) {
  const uint8_t pair[2] = {static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8)};
  const uint32_t bytes = count * 2;
  // Straight into the storage, a bank at a time: a run's first two bytes are written, then what
  // is written is copied after itself, doubling, so that a whole buffer takes a few block copies.
  for (uint32_t done = 0; done < bytes;) {
    const std::span<uint8_t> run = memory_.Span(address + done, bytes - done);
    size_t filled = std::min<size_t>(2, run.size());
    // A run may begin in the middle of a cell, so the byte is chosen by its distance from the
    // start of the fill: after 3 bytes the next one is an attribute.
    for (size_t at = 0; at < filled; ++at) run[at] = pair[(done + at) % 2];
    while (filled < run.size()) {
      const size_t copied = std::min(filled, run.size() - filled);
      std::memcpy(run.data() + filled, run.data(), copied);
      filled += copied;
    }
    done += static_cast<uint32_t>(run.size());
  }
}

// A page out of range leaves the current one shown. In 80 columns page 1 gets offset 0x1000 and
// has the 2,048 flags from index 2,048 set; they may be clear from an earlier showing although the
// display has drawn another page since.
void BiosVideo::SelectPage(uint8_t page) {
  if (page >= PageCount()) return;
  const uint16_t pageSize = memory_.Read16(bios_data::Address(bios_data::kVideoPageSize));
  memory_.Write8(bios_data::Address(bios_data::kActivePage), page);
  memory_.Write16(bios_data::Address(bios_data::kVideoPageOffset),
                  static_cast<uint16_t>(page * pageSize));
  // Every cell of the page comes into view.
  const uint32_t first = (PageAddress(page) - BufferBase()) / 2;
  std::fill_n(written_.begin() + first, pageSize / 2, 1);
}

// Only the off bit changes, so the scan lines survive hiding: 0x0607 becomes 0x2607 and then
// 0x0607 again.
void BiosVideo::SetCursorVisible(bool visible) {
  const uint32_t address = bios_data::Address(bios_data::kCursorShape);
  const uint16_t shape = memory_.Read16(address);
  memory_.Write16(address, visible ? (shape & ~kCursorOff) : (shape | kCursorOff));
}

bool BiosVideo::CursorVisible() const {
  return (memory_.Read16(bios_data::Address(bios_data::kCursorShape)) & kCursorOff) == 0;
}

uint32_t BiosVideo::PageAddress(uint8_t page) const {
  const uint16_t pageSize = memory_.Read16(bios_data::Address(bios_data::kVideoPageSize));
  return BufferBase() + page * pageSize;
}

void BiosVideo::MarkWritten(uint32_t address) {
  const uint32_t index = (address - BufferBase()) / 2;
  // An address below the buffer wraps to a huge unsigned index, so this one test turns away both
  // sides.
  if (index < written_.size()) written_[index] = 1;
}

Cell BiosVideo::ReadCell(uint8_t page, uint8_t row, uint8_t column) const {
  const uint8_t columns = Columns();
  if (page >= PageCountFor(columns) || row >= kRows || column >= columns) return Cell{};
  // Row 2, column 5 of an 80-column page lies (2 * 80 + 5) * 2 = 330 bytes into it, the character
  // first and the attribute after it.
  const uint32_t address = PageAddress(page) + (static_cast<uint32_t>(row) * columns + column) * 2;
  return Cell{memory_.Read8(address), memory_.Read8(address + 1)};
}

void BiosVideo::WriteCell(uint8_t page, uint8_t row, uint8_t column, Cell cell) {
  const uint8_t columns = Columns();
  if (page >= PageCountFor(columns) || row >= kRows || column >= columns) return;
  const uint32_t address = PageAddress(page) + (static_cast<uint32_t>(row) * columns + column) * 2;
  memory_.Write16(address, static_cast<uint16_t>(cell.character | (cell.attribute << 8)));
  MarkWritten(address);
}

void BiosVideo::ScrollUp(uint8_t lines, uint8_t attribute, CursorPosition topLeft,
                         CursorPosition bottomRight) {
  const uint8_t page = ActivePage();
  const uint8_t columns = Columns();
  // A window reaching past the screen is cut to its edge; one that starts beyond its own end is
  // left alone.
  const uint8_t bottom = std::min<uint8_t>(bottomRight.row, kRows - 1);
  const uint8_t right = std::min<uint8_t>(bottomRight.column, columns - 1);
  if (topLeft.row > bottom || topLeft.column > right) return;
  const int height = bottom - topLeft.row + 1;
  // Zero lines, or as many as the window is high, clear it: for rows 5 to 10 the height is 6, so
  // 0, 6 and 200 all blank six rows.
  if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
  if (page >= PageCountFor(columns) || right >= columns) return;  // no cell there to change
  // A window that lies in the adapter's memory moves and fills whole rows at once.
  const uint32_t pageAddress = PageAddress(page);
  const uint32_t rowBytes = static_cast<uint32_t>(columns) * 2;
  const uint32_t first = pageAddress + topLeft.row * rowBytes + topLeft.column * 2u;
  const uint32_t last = pageAddress + bottom * rowBytes + right * 2u;
  if (first >= BufferBase() && last + 2 <= BufferBase() + BufferBytes()) {
    const uint32_t width = right - topLeft.column + 1u;
    // The rows must go from top to bottom: each source row lies below its target and is read
    // before it is overwritten. Scrolling rows 0 to 24 by one moves 24 rows and blanks row 24.
    for (int row = topLeft.row; row <= bottom; ++row) {
      const uint32_t to = pageAddress + row * rowBytes + topLeft.column * 2u;
      if (row + lines <= bottom) {
        memory_.Move(to, to + lines * rowBytes, width * 2);
      } else {
        FillCells(to, width, static_cast<uint16_t>(' ' | (attribute << 8)));
      }
      std::fill_n(written_.begin() + (to - BufferBase()) / 2, width, 1);
    }
    return;
  }
  // A page size changed in the data area can put the window partly outside the buffer. Cells then
  // go one at a time, and MarkWritten drops those that have no flag.
  for (int row = topLeft.row; row <= bottom; ++row) {
    const int source = row + lines;
    for (int column = topLeft.column; column <= right; ++column) {
      const Cell cell = source <= bottom ? ReadCell(page, static_cast<uint8_t>(source),
                                                    static_cast<uint8_t>(column))
                                         : Cell{' ', attribute};
      WriteCell(page, static_cast<uint8_t>(row), static_cast<uint8_t>(column), cell);
    }
  }
}

void BiosVideo::Present() {
  const uint8_t page = ActivePage();
  const uint32_t cellCount = static_cast<uint32_t>(kRows) * Columns();
  frameCells_.resize(cellCount * 2);
  memory_.ReadBytes(PageAddress(page), frameCells_);
  const uint32_t first = (PageAddress(page) - BufferBase()) / 2;
  // The frame only points at frameCells_ and written_, so its contents hold for the length of the
  // Show call.
  host::DisplayFrame frame;
  frame.cells = frameCells_;
  frame.written = std::span<const uint8_t>(written_).subspan(first, cellCount);
  frame.rows = kRows;
  frame.columns = Columns();
  frame.monochrome = Monochrome();
  frame.blinkEnabled =
      (memory_.Read8(bios_data::Address(bios_data::kModeSelect)) & kModeBlink) != 0;
  const CursorPosition cursor = Cursor(page);
  frame.cursorRow = cursor.row;
  frame.cursorColumn = cursor.column;
  frame.cursorVisible = CursorVisible();
  display_.Show(frame);
  // Clearing has to follow Show, which looks at these same flags. Cells of other pages keep
  // theirs.
  std::fill_n(written_.begin() + first, cellCount, 0);
}

}  // namespace varlisk

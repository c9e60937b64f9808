#include "platform/bios/bios_video.h"

#include <algorithm>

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
  written_.assign(BufferBytes() / 2, 1);
  const uint16_t equipment = memory_.Read16(bios_data::Address(bios_data::kEquipment));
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

void BiosVideo::SetMode(uint8_t mode) {
  if (!IsTextMode(mode) && mode != video_mode::kMonochrome) return;
  // The monochrome adapter has one mode; the colour adapter cannot show it.
  if (Monochrome()) mode = video_mode::kMonochrome;
  if (!Monochrome() && mode == video_mode::kMonochrome) return;
  const bool wide = mode >= video_mode::kText80Mono;
  const uint16_t columns = wide ? 80 : 40;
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
  const uint32_t base = static_cast<uint32_t>(BufferSegment()) << 4;
  for (uint32_t offset = 0; offset < BufferBytes(); offset += 2) {
    memory_.Write16(base + offset, kBlankCell);
  }
  std::fill(written_.begin(), written_.end(), 1);
}

uint8_t BiosVideo::Mode() const {
  return memory_.Read8(bios_data::Address(bios_data::kVideoMode));
}

uint8_t BiosVideo::Columns() const {
  return static_cast<uint8_t>(memory_.Read16(bios_data::Address(bios_data::kVideoColumns)));
}

uint8_t BiosVideo::PageCount() const {
  if (Monochrome()) return 1;
  return Columns() == 80 ? 4 : 8;
}

void BiosVideo::SelectPage(uint8_t page) {
  if (page >= PageCount()) return;
  const uint16_t pageSize = memory_.Read16(bios_data::Address(bios_data::kVideoPageSize));
  memory_.Write8(bios_data::Address(bios_data::kActivePage), page);
  memory_.Write16(bios_data::Address(bios_data::kVideoPageOffset),
                  static_cast<uint16_t>(page * pageSize));
  // Every cell of the page comes into view.
  const uint32_t first = (PageAddress(page) - (static_cast<uint32_t>(BufferSegment()) << 4)) / 2;
  std::fill_n(written_.begin() + first, pageSize / 2, 1);
}

uint8_t BiosVideo::ActivePage() const {
  return memory_.Read8(bios_data::Address(bios_data::kActivePage));
}

void BiosVideo::SetCursor(uint8_t page, CursorPosition position) {
  if (page >= 8) return;
  memory_.Write16(bios_data::Address(bios_data::kCursorPositions + page * 2),
                  static_cast<uint16_t>(position.column | (position.row << 8)));
}

CursorPosition BiosVideo::Cursor(uint8_t page) const {
  const uint16_t value =
      memory_.Read16(bios_data::Address(bios_data::kCursorPositions + (page & 7) * 2));
  return CursorPosition{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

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
  return (static_cast<uint32_t>(BufferSegment()) << 4) + page * pageSize;
}

uint32_t BiosVideo::CellAddress(uint8_t page, uint8_t row, uint8_t column) const {
  return PageAddress(page) + (static_cast<uint32_t>(row) * Columns() + column) * 2;
}

void BiosVideo::MarkWritten(uint32_t address) {
  const uint32_t index = (address - (static_cast<uint32_t>(BufferSegment()) << 4)) / 2;
  if (index < written_.size()) written_[index] = 1;
}

Cell BiosVideo::ReadCell(uint8_t page, uint8_t row, uint8_t column) const {
  if (page >= PageCount() || row >= kRows || column >= Columns()) return Cell{};
  const uint32_t address = CellAddress(page, row, column);
  return Cell{memory_.Read8(address), memory_.Read8(address + 1)};
}

void BiosVideo::WriteCell(uint8_t page, uint8_t row, uint8_t column, Cell cell) {
  if (page >= PageCount() || row >= kRows || column >= Columns()) return;
  const uint32_t address = CellAddress(page, row, column);
  memory_.Write8(address, cell.character);
  memory_.Write8(address + 1, cell.attribute);
  MarkWritten(address);
}

void BiosVideo::ScrollUp(uint8_t lines, uint8_t attribute, CursorPosition topLeft,
                         CursorPosition bottomRight) {
  const uint8_t page = ActivePage();
  const uint8_t bottom = std::min<uint8_t>(bottomRight.row, kRows - 1);
  const uint8_t right = std::min<uint8_t>(bottomRight.column, Columns() - 1);
  if (topLeft.row > bottom || topLeft.column > right) return;
  const int height = bottom - topLeft.row + 1;
  if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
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
  const uint32_t first = (PageAddress(page) - (static_cast<uint32_t>(BufferSegment()) << 4)) / 2;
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
  std::fill_n(written_.begin() + first, cellCount, 0);
}

}  // namespace varlisk

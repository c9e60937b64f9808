#pragma once
// The video services of the BIOS (interrupt 10h) on a colour or monochrome adapter: text modes
// 0 to 3 (colour) and 7 (monochrome), display pages, the cells with their attribute bytes in the
// adapter's memory (B800:0000 colour, B000:0000 monochrome), and the cursor. The active page is
// what the display shows; Present hands it to the display back end.

#include <cstdint>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/core/memory.h"
#include "platform/host/interfaces/display.h"

namespace varlisk {

enum class VideoAdapter : uint8_t { kColour, kMonochrome };

namespace video_mode {
inline constexpr uint8_t kText40Mono = 0;    // 40 × 25, colour burst off
inline constexpr uint8_t kText40Colour = 1;  // 40 × 25
inline constexpr uint8_t kText80Mono = 2;    // 80 × 25, colour burst off
inline constexpr uint8_t kText80Colour = 3;  // 80 × 25
inline constexpr uint8_t kMonochrome = 7;    // 80 × 25 on the monochrome adapter
}  // namespace video_mode

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  constexpr bool operator==(const Cell&) const = default;
};

// 0-based, as the BIOS counts.
struct CursorPosition {
  uint8_t row = 0;
  uint8_t column = 0;
  constexpr bool operator==(const CursorPosition&) const = default;
};

class BiosVideo {
 public:
  static constexpr uint8_t kRows = 25;

  BiosVideo(Memory& memory, VideoAdapter adapter, host::Display& display);

  VideoAdapter adapter() const { return adapter_; }
  bool Monochrome() const { return adapter_ == VideoAdapter::kMonochrome; }

  // Function 00h: switches the adapter and clears all its pages. A mode the adapter cannot show
  // is ignored (a monochrome adapter only knows mode 7).
  // The mode, the columns, the active page and the cursors are what the data area holds now: a
  // program that changed them there changed them for the BIOS too.
  void SetMode(uint8_t mode);
  uint8_t Mode() const { return memory_.Read8(bios_data::Address(bios_data::kVideoMode)); }
  uint8_t Columns() const {
    return static_cast<uint8_t>(memory_.Read16(bios_data::Address(bios_data::kVideoColumns)));
  }
  uint8_t PageCount() const { return PageCountFor(Columns()); }
  // Function 05h.
  void SelectPage(uint8_t page);
  uint8_t ActivePage() const { return memory_.Read8(bios_data::Address(bios_data::kActivePage)); }

  // Functions 02h and 03h.
  void SetCursor(uint8_t page, CursorPosition position) {
    if (page >= 8) return;
    memory_.Write16(bios_data::Address(bios_data::kCursorPositions + page * 2),
                    static_cast<uint16_t>(position.column | (position.row << 8)));
  }
  CursorPosition Cursor(uint8_t page) const {
    const uint16_t value =
        memory_.Read16(bios_data::Address(bios_data::kCursorPositions + (page & 7) * 2));
    return CursorPosition{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  }
  // Function 01h with the "no cursor" bit.
  void SetCursorVisible(bool visible);
  bool CursorVisible() const;

  // Functions 08h and 09h, at a given place.
  Cell ReadCell(uint8_t page, uint8_t row, uint8_t column) const;
  void WriteCell(uint8_t page, uint8_t row, uint8_t column, Cell cell);
  // Function 06h on the active page: moves the window's rows up by lines (0 blanks it all) and
  // fills the freed rows with blanks in attribute. Rows and columns are inclusive.
  void ScrollUp(uint8_t lines, uint8_t attribute, CursorPosition topLeft,
                CursorPosition bottomRight);

  uint16_t BufferSegment() const;
  uint32_t PageAddress(uint8_t page) const;

  // Shows the active page as video memory holds it now.
  void Present();

 private:
  uint8_t PageCountFor(uint8_t columns) const {
    if (Monochrome()) return 1;
    return columns == 80 ? 4 : 8;
  }
  uint32_t BufferBase() const { return static_cast<uint32_t>(BufferSegment()) << 4; }
  // Count cells from address on, each the character (low byte) and attribute (high) of cell.
  void FillCells(uint32_t address, uint32_t count, uint16_t cell);
  void MarkWritten(uint32_t address);
  uint32_t BufferBytes() const;

  Memory& memory_;
  VideoAdapter adapter_;
  host::Display& display_;
  // One flag per cell of the whole adapter memory: written since it was last shown.
  std::vector<uint8_t> written_;
  std::vector<uint8_t> frameCells_;
};

}  // namespace varlisk

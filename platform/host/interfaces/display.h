#pragma once
// Where the BIOS's text screen is shown. The BIOS hands over the visible page as it stands in
// video memory; a back end draws it (the terminal) or drops it (headless runs, tests).

#include <cstdint>
#include <span>

namespace varlisk::host {

struct DisplayFrame {
  // Character and attribute byte of every cell, row by row: rows × columns × 2 bytes.
  std::span<const uint8_t> cells;
  // One entry per cell: nonzero when the program wrote the cell since the last frame, even with
  // the value it already had.
  std::span<const uint8_t> written;
  int rows = 25;
  int columns = 80;
  // A monochrome adapter reads the attribute as intensity, underline and reverse.
  bool monochrome = false;
  // Attribute bit 7 blinks the character (the PC's default); otherwise it is a bright background.
  bool blinkEnabled = true;
  int cursorRow = 0;  // 0-based
  int cursorColumn = 0;
  bool cursorVisible = true;
};

class Display {
 public:
  virtual ~Display() = default;
  virtual void Show(const DisplayFrame& frame) = 0;
};

class NullDisplay final : public Display {
 public:
  void Show(const DisplayFrame&) override {}
};

}  // namespace varlisk::host

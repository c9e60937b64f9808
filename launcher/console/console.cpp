#include "launcher/console/console.h"

#include <algorithm>

#include "launcher/console/failure_sites.h"
#include "launcher/console/line_editor.h"
#include "launcher/console/text_attribute.h"

namespace varlisk {
namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kGreyKeyPrefix = 0xE0;

uint8_t AsciiOf(uint16_t key) {
  return static_cast<uint8_t>(key & 0xFF);
}
uint8_t ScanOf(uint16_t key) {
  return static_cast<uint8_t>(key >> 8);
}

}  // namespace

Console::Console(Machine& machine, Bios& bios, DosExec& dosExec, host::TerminalSession& session)
    : machine_(machine),
      bios_(bios),
      dosExec_(dosExec),
      session_(session),
      startMode_(bios.video.Mode()) {
  machine_.SetRuntimeErrors(this);
  dosExec_.SetHandover(this);
  bios_.video.SetCursorVisible(false);
}

Console::~Console() {
  dosExec_.SetHandover(nullptr);
  machine_.SetRuntimeErrors(nullptr);
}

int16_t Console::row() const {
  return bios_.video.Cursor(bios_.video.ActivePage()).row + 1;
}
int16_t Console::column() const {
  return bios_.video.Cursor(bios_.video.ActivePage()).column + 1;
}

void Console::SetCursor(int row0, int column0) {
  bios_.video.SetCursor(bios_.video.ActivePage(),
                        CursorPosition{static_cast<uint8_t>(row0), static_cast<uint8_t>(column0)});
}

void Console::ClearScreen() {
  bios_.video.ScrollUp(
      0, attribute_, CursorPosition{0, 0},
      CursorPosition{kWindowRows - 1, static_cast<uint8_t>(bios_.video.Columns() - 1)});
  SetCursor(0, 0);
  pendingWrap_ = false;
}

void Console::SetColors(int16_t foreground, int16_t background) {
  attribute_ = TextAttribute(foreground, background);
}

void Console::SetTextMode(bool colourBurst, std::optional<uint8_t> page) {
  BiosVideo& video = bios_.video;
  uint8_t mode = video_mode::kMonochrome;
  if (!video.Monochrome()) {
    const bool wide = video.Columns() == 80;
    mode = colourBurst ? (wide ? video_mode::kText80Colour : video_mode::kText40Colour)
                       : (wide ? video_mode::kText80Mono : video_mode::kText40Mono);
  }
  if (mode != video.Mode()) {
    video.SetMode(mode);
    video.SetCursorVisible(false);
    pendingWrap_ = false;
  }
  if (page && *page != video.ActivePage()) video.SelectPage(*page);
}

void Console::LocateCursor(int16_t row, int16_t column) {
  const int16_t lastColumn = bios_.video.Columns();
  SetCursor(std::clamp<int16_t>(row, 1, BiosVideo::kRows) - 1,
            std::clamp<int16_t>(column, 1, lastColumn) - 1);
  pendingWrap_ = false;
}

void Console::ScrollWindow() {
  bios_.video.ScrollUp(
      1, attribute_, CursorPosition{0, 0},
      CursorPosition{kWindowRows - 1, static_cast<uint8_t>(bios_.video.Columns() - 1)});
  ++scrolls_;
}

void Console::NewLine() {
  int next = row();  // the 0-based row below the cursor
  if (next >= kWindowRows) {
    ScrollWindow();
    next = kWindowRows - 1;
  }
  SetCursor(next, 0);
  pendingWrap_ = false;
}

void Console::WriteCharacter(uint8_t character) {
  if (pendingWrap_) NewLine();
  const uint8_t page = bios_.video.ActivePage();
  const CursorPosition at = bios_.video.Cursor(page);
  bios_.video.WriteCell(page, at.row, at.column, Cell{character, attribute_});
  if (at.column + 1 >= bios_.video.Columns()) {
    pendingWrap_ = true;
  } else {
    SetCursor(at.row, at.column + 1);
  }
}

void Console::Write(const Text& text) {
  for (const char c : text) WriteCharacter(static_cast<uint8_t>(c));
}

void Console::PrintLine(const Text& text) {
  const int columnsLeft = bios_.video.Columns() - column() + 1;
  if ((column() != 1 || pendingWrap_) && static_cast<int>(text.size()) > columnsLeft) NewLine();
  Write(text);
  NewLine();
}

void Console::InputPastEnd(uint16_t siteOffset) {
  bios_.video.SetCursorVisible(false);
  FailInLauncher("Input past end of file", siteOffset);
}

Text Console::ReadKey() {
  const std::optional<uint16_t> taken = bios_.WaitForKeyUnlessEnded();
  // No key will ever come: a NUL here would stand for a key nobody pressed.
  if (!taken) InputPastEnd(failure_site::kReadKeyPastEnd);
  const uint16_t key = *taken;
  // A byte taken here stands between a line's CR and whatever follows: an LF now is a line end.
  lastLineEndedWithCr_ = false;
  const uint8_t ascii = AsciiOf(key);
  if (ScanOf(key) == host::scan::kBreak) BreakKey();
  return Text(1, ascii == kGreyKeyPrefix && ScanOf(key) != 0 ? '\0' : static_cast<char>(ascii));
}

void Console::ShowLine(int& startRow, int startColumn, const Text& text, size_t shownLength,
                       size_t cursor) {
  const int columns = bios_.video.Columns();
  const uint32_t scrollsBefore = scrolls_;
  SetCursor(startRow, startColumn);
  pendingWrap_ = false;
  Text shown = text;
  if (shownLength > text.size()) shown.append(shownLength - text.size(), ' ');
  Write(shown);
  startRow -= static_cast<int>(scrolls_ - scrollsBefore);
  // The cursor behind the last character may sit below the window: make room for it.
  int place = startRow * columns + startColumn + static_cast<int>(cursor);
  if (place / columns >= kWindowRows) {
    ScrollWindow();
    --startRow;
    place -= columns;
  }
  SetCursor(place / columns, place % columns);
  pendingWrap_ = false;
}

Text Console::ReadLine(const Text& prompt) {
  Write(prompt);
  if (pendingWrap_) NewLine();
  int startRow = row() - 1;
  const int startColumn = column() - 1;
  bios_.video.SetCursorVisible(true);
  LineEditor editor;
  size_t shownLength = 0;
  const bool redirected = !session_.InputIsTerminal();
  bool first = true;
  // Whether this line has taken a key of its own (the LF of the last line's CR LF is not one).
  bool tookKey = false;
  while (true) {
    const std::optional<uint16_t> taken = bios_.WaitForKeyUnlessEnded();
    const bool endOfInput = !taken;
    const uint16_t key = taken.value_or(0);
    const uint8_t ascii = AsciiOf(key);
    // A redirected line ends at CR or LF; the LF of a CR LF pair belongs to the line before.
    if (redirected && first && ascii == kLineFeed && key != 0 && lastLineEndedWithCr_) {
      first = false;
      lastLineEndedWithCr_ = false;
      continue;
    }
    first = false;
    // The input ended before this line began: there is no line to give. A terminal that ends
    // (hung up, its window closed) ends a line nobody confirmed: that line is not given either.
    if (endOfInput && (!tookKey || !redirected)) InputPastEnd(failure_site::kReadLinePastEnd);
    tookKey = true;
    if (endOfInput || (redirected && (ascii == kLineFeed || ascii == kCarriageReturn))) {
      lastLineEndedWithCr_ = ascii == kCarriageReturn && !endOfInput;
      break;
    }
    const LineEditor::Outcome outcome = editor.Apply(ascii, ScanOf(key));
    if (outcome == LineEditor::Outcome::kEnter) {
      lastLineEndedWithCr_ = true;
      break;
    }
    if (outcome == LineEditor::Outcome::kBreak) {
      BreakLine(startRow, startColumn, editor.text(), shownLength);
    }
    ShowLine(startRow, startColumn, editor.text(), shownLength, editor.cursor());
    shownLength = std::max(shownLength, editor.text().size());
  }
  // The line as it stands, then column 1 of the row below its end.
  const int length = static_cast<int>(editor.text().size());
  ShowLine(startRow, startColumn, editor.text(), shownLength, editor.text().size());
  const int columns = bios_.video.Columns();
  const int end = startRow * columns + startColumn + length;
  int next = startColumn + length > 0 ? (end - 1) / columns + 1 : startRow + 1;
  if (next >= kWindowRows) {
    ScrollWindow();
    next = kWindowRows - 1;
  }
  SetCursor(next, 0);
  pendingWrap_ = false;
  bios_.video.SetCursorVisible(false);
  return editor.text();
}

void Console::WaitOrKey(int16_t seconds) {
  if (seconds <= 0) return;
  // 18 ticks and a fifth a second: n ÷ 5 rounded to the nearest tick.
  const uint32_t ticks = 18u * static_cast<uint32_t>(seconds) + (2u * seconds + 5u) / 10u;
  bios_.WaitForTicksOrKey(bios_.timer.Ticks() + ticks);
}

}  // namespace varlisk

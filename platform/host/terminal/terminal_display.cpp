#include "platform/host/terminal/terminal_display.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/host/cp437/display_glyphs.h"
#include "platform/host/signals/signal_handlers.h"
#include "platform/host/terminal/terminal_io.h"

namespace varlisk::host {
namespace {

// The attribute byte: bits 0-3 foreground, 4-6 background, 7 blink (or bright background).
constexpr uint8_t kForegroundBits = 0x0F;
constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
// A monochrome adapter shows foreground 1 underlined, 0x70 as reverse video, and 0x00, 0x08,
// 0x80, 0x88 not at all.
constexpr uint8_t kMonoReverse = 0x70;
constexpr uint8_t kMonoUnderlineColour = 0x01;

// Room kept in the output per byte of a frame's cells (two per cell): a glyph takes up to three
// bytes, and colour changes and moves come on top.
constexpr size_t kBytesPerCellReserved = 2;
// The glyphs' bytes gathered before they are sent.
constexpr size_t kGlyphRunBytes = 256;

// Eight flags at a time: the check runs at every round of the wait loop.
bool AnyNonzero(std::span<const uint8_t> bytes) {
  uint64_t any = 0;
  size_t at = 0;
  for (; at + sizeof any <= bytes.size(); at += sizeof any) {
    uint64_t eight;
    std::memcpy(&eight, bytes.data() + at, sizeof eight);
    any |= eight;
  }
  for (; at < bytes.size(); ++at) any |= bytes[at];
  return any != 0;
}

// How a terminal of a colour depth shows the PC's sixteen colours.
struct ColourDepth {
  int leastColours;    // the palette the terminal has at least
  uint8_t colourMask;  // the colour bits it shows; 0: no colours, reverse video instead
  bool brightAsBold;   // the bright half of the PC's colours as bold
};
// Deepest first: a terminal takes the first its palette reaches.
constexpr ColourDepth kColourDepths[] = {
    {16, 0x0F, false},  // all sixteen
    {8, 0x07, true},    // the dark half, bright as its bold version
    {0, 0x00, true},    // none
};

const ColourDepth& DepthFor(int colours) {
  for (const ColourDepth& depth : kColourDepths) {
    if (colours >= depth.leastColours) return depth;
  }
  return kColourDepths[std::size(kColourDepths) - 1];
}

bool AllNonzero(std::span<const uint8_t> bytes) {
  return std::find(bytes.begin(), bytes.end(), 0) == bytes.end();
}

}  // namespace

std::vector<std::string> WrapAtBlanks(std::string_view text, int width) {
  std::vector<std::string> lines;
  const size_t room = width > 0 ? static_cast<size_t>(width) : 1;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    std::string_view word = text.substr(at, blank == std::string_view::npos ? blank : blank - at);
    at = blank == std::string_view::npos ? text.size() : blank + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > room) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // A word longer than a whole row is cut, as nothing else fits.
    while (line.size() + word.size() > room) {
      const size_t part = room - line.size();
      line.append(word.substr(0, part));
      word.remove_prefix(part);
      lines.push_back(std::move(line));
      line.clear();
    }
    line.append(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

int AnsiColour(int dosColour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[dosColour & 7] + (dosColour & kBrightBit);
}

TerminalDisplay::TerminalDisplay(const TerminalCaps& caps, int fd, bool utf8)
    : caps_(caps), fd_(fd), utf8_(utf8) {}

void TerminalDisplay::SendBeforeFirstFrame(std::string bytes, std::atomic<bool>& sent) {
  beforeFirstFrame_ = std::move(bytes);
  firstFrameSent_ = &sent;
}

void TerminalDisplay::Send(const std::string& out) {
  if (firstFrameSent_ == nullptr) {
    WriteAll(fd_, out);
    return;
  }
  std::string whole = std::move(beforeFirstFrame_);
  whole += out;
  // Marked before it goes: a signal in the middle gives back a screen that may have been taken;
  // marked after, it could leave the terminal on the program's screen.
  firstFrameSent_->store(true);
  firstFrameSent_ = nullptr;
  WriteAll(fd_, whole);
}

void TerminalDisplay::ForgetShown() {
  std::fill(cellKnown_.begin(), cellKnown_.end(), 0);
  shownAttribute_ = -1;
  cursorShown_ = -1;
  cursorRow_ = -1;
}

void TerminalDisplay::ReadWindowSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    windowRows_ = size.ws_row;
    windowColumns_ = size.ws_col;
  } else {
    windowRows_ = caps_.fallbackRows;
    windowColumns_ = caps_.fallbackColumns;
  }
}

std::string TerminalDisplay::AttributeSequence(uint8_t attribute, bool monochrome,
                                               bool blinkEnabled) const {
  std::string out;
  AppendAttributeSequence(attribute, monochrome, blinkEnabled, out);
  return out;
}

void TerminalDisplay::AppendAttributeSequence(uint8_t attribute, bool monochrome, bool blinkEnabled,
                                              std::string& out) const {
  out += caps_.plainAttributes;
  const bool blink = blinkEnabled && (attribute & kBlinkBit);
  if (blink) out += caps_.blink;
  if (monochrome) {
    const uint8_t look = attribute & 0x77;
    if (look == kMonoReverse) {
      out += caps_.reverse;
    } else if (look != 0) {
      if ((attribute & 0x07) == kMonoUnderlineColour) out += caps_.underline;
      if (attribute & kBrightBit) out += caps_.bold;
    }
    return;
  }
  const int foreground = attribute & kForegroundBits;
  const int background = blinkEnabled ? (attribute >> 4) & 0x07 : (attribute >> 4) & 0x0F;
  const ColourDepth& depth = DepthFor(caps_.colours);
  if (depth.brightAsBold && (foreground & kBrightBit)) out += caps_.bold;
  if (depth.colourMask != 0) {
    out += ColourString(true, AnsiColour(foreground & depth.colourMask));
    out += ColourString(false, AnsiColour(background & depth.colourMask));
  } else if ((background & 7) > (foreground & 7)) {
    out += caps_.reverse;  // no colour: the lighter of the two is the text's
  }
}

const std::string& TerminalDisplay::ColourString(bool foreground, int colour) const {
  static const std::string kNone;
  ColourStrings& strings = colourStrings_[foreground ? 0 : 1];
  if (colour < 0 || colour >= static_cast<int>(strings.text.size())) return kNone;
  if (!strings.made[colour]) {
    strings.text[colour] = foreground ? caps_.Foreground(colour) : caps_.Background(colour);
    strings.made[colour] = true;
  }
  return strings.text[colour];
}

int TerminalDisplay::LeastRows(const DisplayFrame& frame) {
  return std::min(frame.rows, kLeastRows);
}

void TerminalDisplay::ShowTooSmall(const DisplayFrame& frame) {
  if (tooSmallShown_) return;
  char notice[160];
  std::snprintf(notice, sizeof notice,
                "The terminal is %d x %d; Varlisk needs at least %d x %d. Enlarge the window.",
                windowColumns_, windowRows_, frame.columns, LeastRows(frame));
  std::string out = caps_.plainAttributes + caps_.clearScreen;
  const std::vector<std::string> lines = WrapAtBlanks(notice, windowColumns_);
  for (size_t line = 0; line < lines.size() && static_cast<int>(line) < windowRows_; ++line) {
    out += caps_.MoveCursor(static_cast<int>(line), 0) + lines[line];
  }
  Send(out);
  tooSmallShown_ = true;
  shownAttribute_ = -1;
}

bool TerminalDisplay::SameAsShown(const DisplayFrame& frame) const {
  if (redrawAll_ || tooSmallShown_ || frame.cells.size() != shownCells_.size()) return false;
  if (frame.cursorRow != cursorRow_ || frame.cursorColumn != cursorColumn_ ||
      (frame.cursorVisible ? 1 : 0) != cursorShown_) {
    return false;
  }
  // A cell written with the value it had may still differ on the terminal (a child drew there).
  if (AnyNonzero(frame.written)) return false;
  return std::equal(frame.cells.begin(), frame.cells.end(), shownCells_.begin());
}

void TerminalDisplay::Show(const DisplayFrame& frame) {
  if (TakeScreenLost()) ForgetShown();
  if (TakeWindowSizeChange()) redrawAll_ = true;
  // The wait loop shows the frame at every round; most rounds nothing changed.
  if (SameAsShown(frame)) return;
  if (!FitWindow(frame)) return;
  // One buffer for every frame: a whole screen grows it once, not by doubling at each frame.
  std::string& out = out_;
  out.clear();
  if (out.capacity() < frame.cells.size() * kBytesPerCellReserved) {
    out.reserve(frame.cells.size() * kBytesPerCellReserved);
  }
  if (redrawAll_ || tooSmallShown_) {
    cellKnown_.assign(static_cast<size_t>(frame.rows) * frame.columns, 0);
    out += caps_.plainAttributes + caps_.clearScreen;
    shownAttribute_ = -1;
    cursorRow_ = -1;
    tooSmallShown_ = false;
  }
  DrawChangedCells(frame, out);
  PlaceCursor(frame, out);
  shownCells_.assign(frame.cells.begin(), frame.cells.end());
  if (!out.empty()) Send(out);
}

bool TerminalDisplay::FitWindow(const DisplayFrame& frame) {
  if (redrawAll_ || windowRows_ == 0) ReadWindowSize();
  if (windowRows_ < LeastRows(frame) || windowColumns_ < frame.columns) {
    ShowTooSmall(frame);
    redrawAll_ = true;
    return false;
  }
  if (frame.columns != shownColumns_ ||
      cellKnown_.size() != static_cast<size_t>(frame.rows) * frame.columns) {
    shownColumns_ = frame.columns;
    redrawAll_ = true;
  }
  // A terminal with fewer rows than the screen shows the rows around the cursor.
  visibleRows_ = std::min(windowRows_, frame.rows);
  const int top = std::clamp(frame.cursorRow - visibleRows_ + 1, 0, frame.rows - visibleRows_);
  if (top != topRow_) {
    topRow_ = top;
    redrawAll_ = true;
  }
  return true;
}

void TerminalDisplay::DrawChangedCells(const DisplayFrame& frame, std::string& out) {
  // After a redraw every cell is drawn; a cell a child drew over only once the program writes it.
  const bool drawUnknown = redrawAll_;
  redrawAll_ = false;
  const bool sameSize = shownCells_.size() == frame.cells.size();
  int terminalRow = -1, terminalColumn = -1;  // where the terminal's cursor is, if known
  const size_t rowBytes = static_cast<size_t>(frame.columns) * 2;
  // The glyphs of cells drawn one after another in one look go out in one piece.
  char glyphs[kGlyphRunBytes];
  size_t glyphBytes = 0;
  const Utf8GlyphTable& utf8Glyphs = Utf8Glyphs();
  const bool utf8 = utf8_;
  const int lastColumn = windowColumns_;
  const auto flushGlyphs = [&] {
    out.append(glyphs, glyphBytes);
    glyphBytes = 0;
  };
  for (int row = topRow_; row < topRow_ + visibleRows_; ++row) {
    // Most rows of a changed frame are as the terminal shows them: one comparison each.
    const size_t first = static_cast<size_t>(row) * frame.columns;
    if (sameSize &&
        AllNonzero(std::span(cellKnown_).subspan(first, static_cast<size_t>(frame.columns))) &&
        std::memcmp(frame.cells.data() + first * 2, shownCells_.data() + first * 2, rowBytes) ==
            0) {
      continue;
    }
    // Plain pointers and locals in the loop: the glyph bytes written are chars, which may alias
    // anything, so members would be read again at every cell.
    const uint8_t* cells = frame.cells.data() + first * 2;
    const uint8_t* shown = sameSize ? shownCells_.data() + first * 2 : nullptr;
    const uint8_t* written = first < frame.written.size() ? frame.written.data() + first : nullptr;
    const size_t writtenCount = written ? frame.written.size() - first : 0;
    uint8_t* known = cellKnown_.data() + first;
    for (int column = 0; column < frame.columns; ++column) {
      const uint8_t character = cells[column * 2];
      const uint8_t attribute = cells[column * 2 + 1];
      if (known[column]) {
        if (shown && shown[column * 2] == character && shown[column * 2 + 1] == attribute) {
          continue;
        }
      } else if (!drawUnknown && !(static_cast<size_t>(column) < writtenCount && written[column])) {
        continue;
      }
      const bool moves = row != terminalRow || column != terminalColumn;
      if (cursorShown_ != 0 || moves || attribute != shownAttribute_ ||
          glyphBytes + sizeof(Utf8Bytes) > sizeof glyphs) {
        flushGlyphs();
        if (cursorShown_ != 0) {  // no flicker of the cursor while drawing
          out += caps_.hideCursor;
          cursorShown_ = 0;
        }
        if (moves) out += caps_.MoveCursor(row - topRow_, column);
        if (attribute != shownAttribute_) {
          AppendAttributeSequence(attribute, frame.monochrome, frame.blinkEnabled, out);
          shownAttribute_ = attribute;
        }
      }
      if (utf8) {
        // All four bytes copied at once; only the glyph's count.
        const Utf8Bytes& glyph = utf8Glyphs[character];
        std::memcpy(glyphs + glyphBytes, &glyph, sizeof glyph);
        glyphBytes += glyph.length;
      } else {
        glyphs[glyphBytes++] = AsciiGlyph(character);
      }
      known[column] = 1;
      terminalRow = row;
      terminalColumn = column + 1;
      // Writing the screen's very last cell may scroll some terminals; never go past it.
      if (terminalColumn >= lastColumn) terminalRow = -1;
    }
  }
  // Drawing moved the cursor.
  if (terminalColumn >= 0) cursorRow_ = -1;
  flushGlyphs();
}

void TerminalDisplay::PlaceCursor(const DisplayFrame& frame, std::string& out) {
  if (frame.cursorRow != cursorRow_ || frame.cursorColumn != cursorColumn_) {
    out += caps_.MoveCursor(frame.cursorRow - topRow_, frame.cursorColumn);
    cursorRow_ = frame.cursorRow;
    cursorColumn_ = frame.cursorColumn;
  }
  const int cursorWanted = frame.cursorVisible ? 1 : 0;
  if (cursorShown_ != cursorWanted) {
    out += cursorWanted ? caps_.showCursor : caps_.hideCursor;
    cursorShown_ = cursorWanted;
  }
}

}  // namespace varlisk::host

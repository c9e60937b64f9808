#pragma once
// Draws the PC's text screen on the terminal: CP437 glyphs, the DOS colours on the terminal's
// palette, blink, and the cursor. It remembers what the terminal shows and sends only the cells
// that differ. A terminal one row short of the PC screen shows the rows around the cursor; a
// smaller one gets a plain notice instead of a broken screen, and the screen again once it is
// large enough.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/interfaces/display.h"
#include "platform/host/terminal/terminal_caps.h"

namespace varlisk::host {

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(const TerminalCaps& caps, int fd, bool utf8);

  void Show(const DisplayFrame& frame) override;
  // A child program drew on the terminal: what it shows is unknown, and stays as the child left
  // it until the program writes a cell.
  void ForgetShown();
  // The terminal's size is unknown again (it changed): the next frame is drawn whole.
  void RedrawAll() { redrawAll_ = true; }
  // False while the "too small" notice stands in for the screen.
  bool ScreenShown() const { return !tooSmallShown_; }
  // Bytes that go out with the first frame, ahead of it (the switch to the program's own screen:
  // one write instead of two). `sent` is set just before that write, so that whoever gives the
  // screen back knows whether it was taken.
  void SendBeforeFirstFrame(std::string bytes, std::atomic<bool>& sent);

  // The escape sequence that sets the terminal's attributes for a PC attribute byte.
  std::string AttributeSequence(uint8_t attribute, bool monochrome, bool blinkEnabled) const;
  void AppendAttributeSequence(uint8_t attribute, bool monochrome, bool blinkEnabled,
                               std::string& out) const;

 private:
  // The rows a terminal needs at least: the common 24 show the 25-row screen through a window
  // that holds the cursor's row.
  static constexpr int kLeastRows = 24;

  static int LeastRows(const DisplayFrame& frame);

  // Nothing to send: the terminal already shows this frame, cursor included.
  bool SameAsShown(const DisplayFrame& frame) const;
  // The frame against the window: false while it does not fit (the notice stands instead);
  // else the rows shown, and whether all must be drawn anew.
  bool FitWindow(const DisplayFrame& frame);
  // The cells of the shown rows that differ from what the terminal shows.
  void DrawChangedCells(const DisplayFrame& frame, std::string& out);
  void PlaceCursor(const DisplayFrame& frame, std::string& out);
  void ReadWindowSize();
  void Send(const std::string& out);
  void ShowTooSmall(const DisplayFrame& frame);

  // A colour's setaf or setab, made the first time a frame uses it.
  struct ColourStrings {
    std::array<std::string, 16> text;
    std::array<bool, 16> made{};
  };
  const std::string& ColourString(bool foreground, int colour) const;

  const TerminalCaps& caps_;
  // Foreground, background: what a const look-up fills in is no state of what is shown.
  mutable ColourStrings colourStrings_[2];
  int fd_;
  bool utf8_;
  int windowRows_ = 0;
  int windowColumns_ = 0;
  bool redrawAll_ = true;
  bool tooSmallShown_ = false;
  int shownColumns_ = 0;
  int topRow_ = 0;       // the screen row on the terminal's first row
  int visibleRows_ = 0;  // the screen rows the terminal shows
  // The frame last shown, as the BIOS handed it over; a cell of it is on the terminal where
  // cellKnown_ says so (not where a child drew since, nor off the rows shown).
  std::vector<uint8_t> shownCells_;
  std::vector<uint8_t> cellKnown_;
  int shownAttribute_ = -1;
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int cursorRow_ = -1;    // where the cursor was put; -1 unknown
  int cursorColumn_ = -1;
  std::string out_;  // what goes to the terminal for the frame being shown
  std::string beforeFirstFrame_;
  std::atomic<bool>* firstFrameSent_ = nullptr;
};

// The text as rows of at most width columns, broken at blanks (a word longer than a row is cut).
std::vector<std::string> WrapAtBlanks(std::string_view text, int width);

// ANSI colour numbers for the PC's: DOS blue is 1, ANSI blue is 4.
int AnsiColour(int dosColour);

}  // namespace varlisk::host

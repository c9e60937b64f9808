#pragma once
// What the terminal can do and the bytes that make it do it, read from its terminfo entry once at
// start. Everything the display and the clean-up send is precomputed here, so that a signal
// handler only has to write bytes.

#include <string>
#include <utility>
#include <vector>

#include "platform/host/interfaces/input.h"

namespace varlisk::host {

// Why a terminal on standard output cannot be drawn on.
enum class TerminalTypeProblem {
  kNone,
  kUnset,             // TERM is not set (or empty)
  kUnknown,           // no terminfo entry of that name
  kCannotPlaceCursor  // the entry has no cursor addressing (dumb, a printing terminal)
};

struct TerminalCaps {
  // The entry was found and can address the cursor; without that nothing can be drawn.
  bool usable = false;
  TerminalTypeProblem problem = TerminalTypeProblem::kNone;
  std::string enterFullScreen;  // smcup: the alternate screen, the user's screen kept aside
  std::string leaveFullScreen;  // rmcup
  std::string clearScreen;
  std::string hideCursor;
  std::string showCursor;
  std::string plainAttributes;  // sgr0
  std::string originalColours;  // op: the terminal's own foreground and background
  std::string lowerLeft;        // ll, else empty: the cursor to the last row's first column
  std::string bold;
  std::string blink;
  std::string reverse;
  std::string underline;
  std::string keypadOn;   // smkx: cursor keys send what the entry lists
  std::string keypadOff;  // rmkx
  int colours = 0;        // 0: no colour, 8, 16 or more
  // The colours Foreground and Background set: 16, 8 on an 8-colour terminal, 0 without colours.
  int colourStrings = 0;
  // Keys that send sequences, with the PC key each stands for.
  std::vector<std::pair<std::string, KeyStroke>> keys;
  int fallbackColumns = 80;
  int fallbackRows = 24;

  // Without padding (terminal_padding.h), as every string here.
  std::string MoveCursor(int row, int column) const;  // 0-based
  // setaf and setab for a colour below colourStrings (empty past it), made when asked: a screen
  // uses a few of them, and no clean-up needs any.
  std::string Foreground(int colour) const;
  std::string Background(int colour) const;

 private:
  friend TerminalCaps LoadTerminalCaps(int outputFd);
  std::string cursorAddress_;
  std::string setForeground_;
  std::string setBackground_;
};

// Reads the entry named by TERM for the terminal on outputFd (the type alone chooses it). Every
// string is taken without its padding.
TerminalCaps LoadTerminalCaps(int outputFd);

// The sequences that terminals send for the keys the PC has, beyond those in the entry (the
// cursor keys in both keypad modes, the keypad in application mode, the common function-key
// forms).
std::vector<std::pair<std::string, KeyStroke>> CommonKeySequences();

}  // namespace varlisk::host

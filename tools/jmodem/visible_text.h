#pragma once
// Text from the far end (names, lrzsz's messages about them) shown on the user's terminal with
// every control character made visible, so that no byte of it acts as a terminal command.

#include <string>
#include <string_view>
#include <vector>

namespace varlisk::jmodem {

// C0 controls and DEL as ^X (ESC is ^[), C1 controls and bytes that are not UTF-8 as \xNN,
// zero-width and bidirectional marks and the line and paragraph separators as \uNNNN (U+200B to
// U+200F, U+2028 to U+202E, U+2066 to U+2069); printable UTF-8 stays as it is. Line ends are
// shown too: a name is one line.
std::string Visible(std::string_view bytes);

// The terminal these are shown on: UTF-8 unless told otherwise, once, before anything is shown
// (the program's start, from the host's locale). Under any other host the terminal is 8-bit: the
// bytes 0x80 to 0x9F are its C1 controls wherever they stand, inside a UTF-8 letter too.
void ShowOnTheHostsTerminal(bool hostUsesUtf8);

// The same rendering for a stream that arrives in pieces, CR and LF kept for the layout of
// progress lines, except inside a name the far end offered (rz's "Receiving: <name>" would
// otherwise let a name's line end start a line of the far end's making). A UTF-8 sequence or a
// known name cut between two pieces is held for the next one.
class VisibleStream {
 public:
  // The names offered so far (the ZMODEM offers read from the line, before rz sees them).
  void KnowNames(const std::vector<std::string>& names);
  std::string Feed(std::string_view bytes);
  // What is still held: shown as the bytes it is.
  std::string Finish();

 private:
  std::string held_;
  std::vector<std::string> names_;  // those with a line end, whole and without folders
};

}  // namespace varlisk::jmodem

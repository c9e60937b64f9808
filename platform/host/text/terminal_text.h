#pragma once
// Text from outside (the far end's names, a holder's process name, paths, arguments, the lines of
// a batch file) as it may reach the user's terminal: no control character (C0, DEL, C1 as a byte
// or as UTF-8) acts, no byte that is not UTF-8 reaches a UTF-8 terminal, and no mark that prints
// nothing yet changes what is shown around it (zero-width, bidirectional, the line and paragraph
// separators) stands. Printable text stays as it is. The one rule for every program's terminal.

#include <string>
#include <string_view>

namespace varlisk::host {

// How what may not stand is shown instead.
enum class Replacement {
  // One '?' a character: a C1 control as UTF-8 or a mark is one '?', a byte that is no
  // character one '?' each.
  kQuestionMark,
  // Visibly: C0 controls and DEL as ^X (ESC ^[, DEL ^?), C1 controls and bytes that are no
  // character as \xNN a byte, marks as \uNNNN.
  kVisible,
};

struct TerminalTextStyle {
  Replacement replacement = Replacement::kVisible;
  // Under a UTF-8 host text is read as UTF-8; under any other the bytes 0x80 to 0x9F, which an
  // 8-bit terminal takes as C1 controls, are replaced and every other byte stands.
  bool hostUsesUtf8 = true;
  // Control characters that stand as they are: the layout's line ends ("\n", "\r\n"), or none.
  std::string_view keptControls = {};
};

// The character at the start of bytes (or its first byte, when that starts none), appended as the
// terminal may show it; returns the bytes used, at least 1. When more is to come (complete false)
// and bytes end inside what may still become a character, nothing is appended and 0 is returned:
// the caller holds those bytes until it has more.
size_t AppendTerminalCharacter(std::string_view bytes, const TerminalTextStyle& style,
                               bool complete, std::string& out);

std::string TerminalText(std::string_view text, const TerminalTextStyle& style);

// The marks that print nothing and change what is around them (U+200B to U+200F, U+2028 to
// U+202E, U+2066 to U+2069).
bool IsInvisibleMark(char32_t code);

}  // namespace varlisk::host

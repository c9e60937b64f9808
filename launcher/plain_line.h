#pragma once
// A line of text from outside (a folder, a device name, a holder's process name, an argument) as
// it may go to the user's terminal once the screen is given back: no byte of it may act as a
// terminal command. The terminal's own rule with '?' for what may not stand.

#include <string>
#include <string_view>

namespace varlisk {

// C0 controls and DEL as '?'. Under a UTF-8 host a well-formed character stays unless it is a C1
// control (U+0080 to U+009F) or a zero-width or bidirectional mark, which becomes one '?', and
// any other byte from 0x80 up is '?'; under any other host the bytes 0x80 to 0x9F, which an 8-bit
// terminal reads as C1 controls, are '?'.
std::string PlainLine(std::string_view line, bool hostUsesUtf8);

// The same for text of several lines: each line ending LF stays, the rest of each is PlainLine.
std::string PlainLines(std::string_view text, bool hostUsesUtf8);

}  // namespace varlisk

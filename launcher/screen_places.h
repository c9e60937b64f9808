#pragma once
// Where the launcher's screens put their texts, and in which colours. Rows and columns are
// 1-based in the text window; the screens are laid out for 80 columns. A row not named here
// follows the one above it, written by the next PrintLine.

#include <cstdint>

namespace varlisk {

// The PC's text colours the screens use.
namespace colour {
inline constexpr int16_t kBlack = 0;
inline constexpr int16_t kBlue = 1;
inline constexpr int16_t kWhite = 7;
inline constexpr int16_t kBrightRed = 12;
inline constexpr int16_t kBrightWhite = 15;
}  // namespace colour

namespace screen_place {
inline constexpr int16_t kScreenColumns = 80;
inline constexpr int16_t kFirstColumn = 1;

// The display page the "TRUE" colour scheme shows.
inline constexpr uint8_t kSchemeDisplayPage = 0;

// The main screen: rows 1 to 8 (banner, separators, port and path status) follow each other
// from row 1, so a wrapped status row pushes the rest down; the menu does not move.
// Menu item 1; items 2 and 3 on the two rows below.
inline constexpr int16_t kMenuFirstRow = 10;
inline constexpr int16_t kMenuPromptRow = 15;
// The notice about the program; the contact line at the start of the row below.
inline constexpr int16_t kNoticeRow = 19;
inline constexpr int16_t kNoticeColumn = 6;

// The send dialogue, drawn over the main screen.
// The prompt for the name to send, just below the menu prompt.
inline constexpr int16_t kSendPromptRow = 16;
inline constexpr int16_t kSendPromptColumn = 16;
// "Jmodem Command Line Is: " and the command line. A text longer than the 65 columns from
// kCommandLineColumn to the edge starts at column 1 of the row below instead (PrintLine's rule).
inline constexpr int16_t kCommandLineRow = 22;
inline constexpr int16_t kCommandLineColumn = 16;
}  // namespace screen_place

}  // namespace varlisk

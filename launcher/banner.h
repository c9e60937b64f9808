#pragma once
// The three banner rows of the main screen: a 22-column left field, the program's name in
// block letters of double-line box characters, and a right field.

#include <array>

#include "platform/core/types.h"

namespace varlisk {

inline constexpr int kBannerLeftWidth = 22;
// Row 1's art runs to column 59, rows 2 and 3 to column 58.
inline constexpr std::array<int, 3> kBannerArtWidths{37, 36, 36};

// Each row as one text, ready for PrintLine.
std::array<Text, 3> BannerRows();

// One blank and 77 double horizontal lines.
Text SeparatorRow();

}  // namespace varlisk

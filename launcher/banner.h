#pragma once
// The three banner rows of the main screen: a 22-column left field, the program's name in
// block letters of double-line box characters, and a right field.

#include <array>
#include <cstddef>

#include "platform/core/types.h"

namespace varlisk {

// Rows 1 to 3 of the main screen; the block letters are as high.
inline constexpr size_t kBannerRows = 3;
inline constexpr int kBannerLeftWidth = 22;
// Row 1's art runs to column 59, rows 2 and 3 to column 58.
inline constexpr std::array<int, kBannerRows> kBannerArtWidths{37, 36, 36};

// Each row as one text, ready for PrintLine.
std::array<Text, kBannerRows> BannerRows();

// One blank and 77 double horizontal lines.
Text SeparatorRow();

}  // namespace varlisk

#include "launcher/banner.h"

#include <string_view>

namespace varlisk {

namespace {

// Code page 437 double-line box characters.
constexpr char kH = '\xCD';    // horizontal
constexpr char kV = '\xBA';    // vertical
constexpr char kTL = '\xC9';   // top left corner
constexpr char kTR = '\xBB';   // top right corner
constexpr char kBL = '\xC8';   // bottom left corner
constexpr char kBR = '\xBC';   // bottom right corner
constexpr char kTD = '\xCB';   // T pointing down
constexpr char kTU = '\xCA';   // T pointing up
constexpr char kTRt = '\xCC';  // T pointing right

// Behind the separator's blank, to column 78.
constexpr size_t kSeparatorLines = 77;

struct Glyph {
  Text rows[kBannerRows];
};

Text Row(std::initializer_list<char> cells) {
  return Text(cells.begin(), cells.end());
}

// V A R L I S K, three rows high.
std::array<Glyph, 7> Letters() {
  const char _ = ' ';
  return {{
      {{Row({kV, _, _, kV}), Row({kBL, kTR, kTL, kBR}), Row({_, kBL, kBR, _})}},
      {{Row({kTL, kH, kH, kTR}), Row({kTRt, kH, kH, kV}), Row({kV, _, _, kV})}},
      {{Row({kTL, kH, kH, kTR}), Row({kTRt, kH, kTD, kBR}), Row({kV, _, kBL, kTR})}},
      {{Row({kV, _, _, _}), Row({kV, _, _, _}), Row({kBL, kH, kH, kH})}},
      {{Row({kH, kTD, kH}), Row({_, kV, _}), Row({kH, kTU, kH})}},
      {{Row({kTL, kH, kH, kH}), Row({kBL, kH, kH, kTR}), Row({kH, kH, kH, kBR})}},
      {{Row({kV, _, kTL, kBR}), Row({kTRt, kH, kBR, _}), Row({kV, _, kBL, kTR})}},
  }};
}

Text Field(std::string_view text, int width) {
  Text field(text.substr(0, static_cast<size_t>(width)));
  field.resize(static_cast<size_t>(width), ' ');
  return field;
}

}  // namespace

std::array<Text, kBannerRows> BannerRows() {
  static constexpr std::string_view kLeft[kBannerRows] = {
      "     Version 1.0      ",
      "  Varlisk Project     ",
      "  Varlisk Support BBS ",
  };
  static constexpr std::string_view kRight[kBannerRows] = {
      "      Jmodem",
      "     For Windows",
      "    Comm Programs",
  };
  const std::array<Glyph, 7> letters = Letters();
  std::array<Text, kBannerRows> rows;
  for (size_t r = 0; r < kBannerRows; ++r) {
    Text art = " ";
    for (size_t i = 0; i < letters.size(); ++i) {
      if (i > 0) art += ' ';
      art += letters[i].rows[r];
    }
    rows[r] = Field(kLeft[r], kBannerLeftWidth) + Field(art, kBannerArtWidths[r]) + Text(kRight[r]);
  }
  return rows;
}

Text SeparatorRow() {
  return " " + Text(kSeparatorLines, kH);
}

}  // namespace varlisk

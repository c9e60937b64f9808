#pragma once
// Where the capabilities the program takes sit in a compiled terminfo entry. The compiled format
// keeps each kind (flags, numbers, strings) in one standard order, the same in every entry, so a
// capability's place is fixed; only those the program takes are listed. The tables hold no
// pointers: they are constants of the program image, nothing to relocate at start.

#include <cstdint>
#include <span>
#include <string_view>

namespace varlisk::host {

struct TerminfoName {
  char name[8];  // the short name, NUL-padded
  int16_t index;

  constexpr std::string_view Name() const { return std::string_view(name); }
};

inline constexpr TerminfoName kTerminfoFlags[] = {
    {"gn", 6},  // generic type
    {"hc", 7},  // printing terminal
};

inline constexpr TerminfoName kTerminfoNumbers[] = {
    {"cols", 0},
    {"lines", 2},
    {"colors", 13},
};

inline constexpr TerminfoName kTerminfoStrings[] = {
    {"clear", 5},  {"cup", 10},   {"civis", 13},  {"cnorm", 16},  {"ll", 18},    {"blink", 26},
    {"bold", 27},  {"smcup", 28}, {"rev", 34},    {"smul", 36},   {"sgr0", 39},  {"rmcup", 40},
    {"kdch1", 59}, {"kcud1", 61}, {"kf1", 66},    {"kf10", 67},   {"kf2", 68},   {"kf3", 69},
    {"kf4", 70},   {"kf5", 71},   {"kf6", 72},    {"kf7", 73},    {"kf8", 74},   {"kf9", 75},
    {"khome", 76}, {"kich1", 77}, {"kcub1", 79},  {"knp", 81},    {"kpp", 82},   {"kcuf1", 83},
    {"kcuu1", 87}, {"rmkx", 88},  {"smkx", 89},   {"kend", 164},  {"kent", 165}, {"kf11", 216},
    {"kf12", 217}, {"op", 297},   {"setaf", 359}, {"setab", 360},
};

// -1 for a name the tables do not hold.
constexpr int TerminfoIndexIn(std::span<const TerminfoName> table, std::string_view name) {
  for (const TerminfoName& entry : table) {
    if (entry.Name() == name) return entry.index;
  }
  return -1;
}

constexpr int TerminfoFlagIndex(std::string_view name) {
  return TerminfoIndexIn(kTerminfoFlags, name);
}
constexpr int TerminfoNumberIndex(std::string_view name) {
  return TerminfoIndexIn(kTerminfoNumbers, name);
}
constexpr int TerminfoStringIndex(std::string_view name) {
  return TerminfoIndexIn(kTerminfoStrings, name);
}

}  // namespace varlisk::host

#include "platform/host/terminal/terminfo_names.h"

// terminfo's header defines hundreds of short macros; it stays in this one file.
#include <curses.h>
#include <term.h>

#include <cstring>

namespace varlisk::host {
namespace {

template <typename Table>
int IndexIn(const Table& table, const char* name) {
  for (int i = 0; table[i] != nullptr; ++i) {
    // Every name has two characters at least; most differ in them.
    if (table[i][0] == name[0] && table[i][1] == name[1] && std::strcmp(table[i], name) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

int TerminfoFlagIndex(const char* name) {
  return IndexIn(boolnames, name);
}

int TerminfoNumberIndex(const char* name) {
  return IndexIn(numnames, name);
}

int TerminfoStringIndex(const char* name) {
  return IndexIn(strnames, name);
}

}  // namespace varlisk::host

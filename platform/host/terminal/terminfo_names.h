#pragma once
// Where a standard capability sits in a compiled terminfo entry: its index in the terminfo
// library's own name tables, so that no table is kept here.

namespace varlisk::host {

// -1 where the library knows no capability of that name.
int TerminfoFlagIndex(const char* name);
int TerminfoNumberIndex(const char* name);
int TerminfoStringIndex(const char* name);

}  // namespace varlisk::host

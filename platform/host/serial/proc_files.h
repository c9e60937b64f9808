#pragma once
// The host's small record files (/proc, /sys, UUCP lock files) read whole through open and read,
// and folders listed through opendir and readdir: no stream or file-system library, whose code
// and locale set-up a program that starts for every use would carry.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace varlisk::host {

// The file's text, or as much of it as could be read; empty when it cannot be opened (a process
// that has gone). At most limit bytes.
std::string WholeFile(const char* path, size_t limit = SIZE_MAX);

// Calls each with the name of every entry of the folder but "." and ".."; stops where each
// answers false. Nothing when the folder cannot be read.
void ForEachFolderEntry(const char* folder, const std::function<bool(const char* name)>& each);

}  // namespace varlisk::host

#pragma once
// DOS paths on the host: "\" and "/" both separate, and names compare without regard to case,
// so "UPLOAD\HI.TXT" finds upload/hi.txt. Where several spellings exist the one written wins,
// then the first in byte order, so the choice never depends on the order of a folder.

#include <optional>
#include <string>
#include <vector>

namespace varlisk::jmodem {

bool SameIgnoringCase(const std::string& a, const std::string& b);

struct DosPath {
  std::string folder;  // as written, with its last separator; empty: the current folder
  std::string name;    // the part after the last separator
};
DosPath SplitDosPath(const std::string& path);

// The host folder a DOS folder names, each part found ignoring case; nothing when a part is
// missing. An empty folder is ".".
std::optional<std::string> FindFolder(const std::string& dosFolder);

// The entry of folder that has this name ignoring case (of any type), or nothing.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name);

// "folder/name" for host calls; a name starting with "-" stays a name for lrzsz.
std::string JoinHostPath(const std::string& folder, const std::string& name);

}  // namespace varlisk::jmodem
